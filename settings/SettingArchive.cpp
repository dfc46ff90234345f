/*
 * Holds the one settings record of the program and writes it to flash. GetSettingArchive hands out
 * the shared object, whose memory layout is also the layout of the settings file, so the asserts
 * below pin each listed field to its byte. SaveEnv copies the record under a lock, writes the copy
 * as a versioned image and then rewrites the calibration text files from the same copy. The
 * remaining methods work on the live fields: they choose trigger calibration words by the current
 * sweep and channel state, stamp and clear notice times, keep measurement slots and windows in
 * range, and turn clock values and numbers into text.
 */
#include "settings/SettingArchive.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <string>

#include "hardware/Hardware.h"
#include "menu/MenuManager.h"
#include "menu/PopupManager.h"
#include "platform/Debug.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "settings/SettingArchiveInternal.h"

using platform::File;
using platform::FileResult;
using platform::SystemTime;

// The record is the settings file image: every field sits at its fixed offset.
static_assert(std::endian::native == std::endian::little);
// Each number is a byte position inside the record. WriteImageFile puts an eight-byte header in
// front, so a field lies eight bytes further on in the file: m_Channel1 at 92 here is at byte 100
// there. A field that is inserted, removed or resized stops the build at the first assert it
// shifts, before an image with another layout can be written.
static_assert(offsetof(CSettingArchive, m_Reserved0) == 0);
static_assert(offsetof(CSettingArchive, m_Reserved4) == 4);
static_assert(offsetof(CSettingArchive, m_bMessageBoxOpen) == 8);
static_assert(offsetof(CSettingArchive, m_bSelectDialogOpen) == 12);
static_assert(offsetof(CSettingArchive, m_nAutoScaleEndTick) == 16);
static_assert(offsetof(CSettingArchive, m_nAutoScaleStartTick) == 20);
static_assert(offsetof(CSettingArchive, m_nAutoScaleResult) == 24);
static_assert(offsetof(CSettingArchive, m_nMeterLoggerSaveLocation) == 28);
// The pad fields give a name to bytes that alignment would otherwise leave between members. Here a
// two-byte value at 28 is followed by two pad bytes at 30, so the next field starts at 32.
static_assert(offsetof(CSettingArchive, m_Pad30) == 30);
static_assert(offsetof(CSettingArchive, m_nSaveLocation) == 32);
static_assert(offsetof(CSettingArchive, m_Pad34) == 34);
static_assert(offsetof(CSettingArchive, m_bShowAdcSetting) == 36);
static_assert(offsetof(CSettingArchive, m_bDcTuning) == 40);
static_assert(offsetof(CSettingArchive, m_nAdcPhaseCount) == 44);
static_assert(offsetof(CSettingArchive, m_Pad46) == 46);
static_assert(offsetof(CSettingArchive, m_bDcGainCalNonInterleaved) == 48);
static_assert(offsetof(CSettingArchive, m_bCalibrationChanged) == 52);
static_assert(offsetof(CSettingArchive, m_bCheckResultChanged) == 56);
static_assert(offsetof(CSettingArchive, m_bOffsetCalFailed) == 60);
static_assert(offsetof(CSettingArchive, HighTemperature) == 64);
static_assert(offsetof(CSettingArchive, m_Reserved68) == 68);
static_assert(offsetof(CSettingArchive, m_Reserved72) == 72);
static_assert(offsetof(CSettingArchive, m_bTriggerModeChanged) == 76);
static_assert(offsetof(CSettingArchive, m_Pad77) == 77);
static_assert(offsetof(CSettingArchive, m_bRecalledTracePlotted) == 80);
static_assert(offsetof(CSettingArchive, m_bSelfCalPending) == 84);
static_assert(offsetof(CSettingArchive, m_nLoggerBatteryQueryCount) == 88);
// The two channel records are embedded whole and take 408 bytes each: 92 + 408 = 500 and 500 + 408
// = 908. A change to the size of CChannel therefore moves every field after the first channel,
// although nothing in this class was touched.
static_assert(offsetof(CSettingArchive, m_Channel1) == 92);
static_assert(offsetof(CSettingArchive, m_Channel2) == 500);
// Notice stamps are seconds made by MakeTimeStamp, with 0 for a cleared one. They lie in two areas
// of the record, three of them here and the others from 3748 on, and go into the saved image like
// any other field.
static_assert(offsetof(CSettingArchive, m_nDelayNoticeTime) == 908);
static_assert(offsetof(CSettingArchive, m_nCh1PositionNoticeTime) == 912);
static_assert(offsetof(CSettingArchive, m_nCh2PositionNoticeTime) == 916);
static_assert(offsetof(CSettingArchive, m_nExtTriggerCalWord) == 920);
static_assert(offsetof(CSettingArchive, m_Reserved924) == 924);
static_assert(offsetof(CSettingArchive, m_dHorizontalPosition) == 928);
static_assert(offsetof(CSettingArchive, m_Reserved936) == 936);
static_assert(offsetof(CSettingArchive, m_szSlotDateText) == 944);
static_assert(offsetof(CSettingArchive, m_Reserved994) == 994);
// WriteImageFile stores this flag twice, once as the second header word and once in its place
// within the image, at file byte 2494 + 8 = 2502. SetModel sets it, and IsInterleavingMode takes
// its time base limit from it.
static_assert(offsetof(CSettingArchive, m_nModelFlag) == 2494);
static_assert(offsetof(CSettingArchive, m_Reserved2496) == 2496);
static_assert(offsetof(CSettingArchive, m_bCh1TraceValid) == 2500);
static_assert(offsetof(CSettingArchive, m_bCh2TraceValid) == 2504);
static_assert(offsetof(CSettingArchive, m_nMeterFunction) == 2508);
static_assert(offsetof(CSettingArchive, m_bHorizCalDone) == 2512);
static_assert(offsetof(CSettingArchive, m_nHorizCompInter) == 2516);
static_assert(offsetof(CSettingArchive, m_nHorizCompNonInter) == 2520);
static_assert(offsetof(CSettingArchive, m_nHorizCalRetries) == 2524);
static_assert(offsetof(CSettingArchive, m_nHorizCalDirection) == 2528);
static_assert(offsetof(CSettingArchive, m_Reserved2532) == 2532);
static_assert(offsetof(CSettingArchive, m_nCh1LastFineGain) == 2620);
static_assert(offsetof(CSettingArchive, m_nCh2LastFineGain) == 2622);
static_assert(offsetof(CSettingArchive, m_Reserved2624) == 2624);
static_assert(offsetof(CSettingArchive, m_Pad2625) == 2625);
static_assert(offsetof(CSettingArchive, m_cal_year) == 2628);
static_assert(offsetof(CSettingArchive, m_cal_month) == 2632);
static_assert(offsetof(CSettingArchive, m_cal_day) == 2636);
static_assert(offsetof(CSettingArchive, m_cal_temperature) == 2640);
static_assert(offsetof(CSettingArchive, m_nProbeCalChannel) == 2644);
static_assert(offsetof(CSettingArchive, m_TriggerModeRegister) == 2648);
static_assert(offsetof(CSettingArchive, m_Pad2650) == 2650);
static_assert(offsetof(CSettingArchive, m_nTimeBaseIndex) == 2652);
static_assert(offsetof(CSettingArchive, m_nOffsetTimeBaseIndex) == 2656);
static_assert(offsetof(CSettingArchive, m_Pad2658) == 2658);
static_assert(offsetof(CSettingArchive, m_nStopTimeBaseIndex) == 2660);
static_assert(offsetof(CSettingArchive, m_Reserved2664) == 2664);
static_assert(offsetof(CSettingArchive, m_nMeasureSource) == 2668);
static_assert(offsetof(CSettingArchive, m_Pad2670) == 2670);
static_assert(offsetof(CSettingArchive, m_bSinc) == 2672);
static_assert(offsetof(CSettingArchive, m_bVectors) == 2676);
static_assert(offsetof(CSettingArchive, m_nRecordLength) == 2680);
static_assert(offsetof(CSettingArchive, m_bRunning) == 2684);
static_assert(offsetof(CSettingArchive, m_nEdgeTriggerSource) == 2688);
static_assert(offsetof(CSettingArchive, m_nEdgeCoupling) == 2692);
static_assert(offsetof(CSettingArchive, m_nGlitchCoupling) == 2696);
static_assert(offsetof(CSettingArchive, m_nAcquireType) == 2700);
static_assert(offsetof(CSettingArchive, m_Pad2702) == 2702);
static_assert(offsetof(CSettingArchive, m_bNoiseRejection) == 2704);
static_assert(offsetof(CSettingArchive, m_nPersistence) == 2708);
static_assert(offsetof(CSettingArchive, m_bClearRequest) == 2712);
static_assert(offsetof(CSettingArchive, m_nAcquisitionMode) == 2716);
static_assert(offsetof(CSettingArchive, m_nStopAcquisitionMode) == 2718);
static_assert(offsetof(CSettingArchive, m_nXYMode) == 2720);
static_assert(offsetof(CSettingArchive, m_Pad2722) == 2722);
static_assert(offsetof(CSettingArchive, m_nBatteryTemperature) == 2724);
static_assert(offsetof(CSettingArchive, m_Reserved2728) == 2728);
static_assert(offsetof(CSettingArchive, m_nBatteryCapacity) == 2732);
static_assert(offsetof(CSettingArchive, m_bAdapterIn) == 2736);
static_assert(offsetof(CSettingArchive, m_bBatteryIn) == 2740);
static_assert(offsetof(CSettingArchive, m_bBatteryCritical) == 2744);
static_assert(offsetof(CSettingArchive, m_bBatteryLow) == 2748);
static_assert(offsetof(CSettingArchive, m_bChargeBlocked) == 2752);
static_assert(offsetof(CSettingArchive, m_nTriggerDacCh1) == 2756);
static_assert(offsetof(CSettingArchive, m_nTriggerDacCh2) == 2760);
static_assert(offsetof(CSettingArchive, m_nTriggerDacValue) == 2764);
static_assert(offsetof(CSettingArchive, m_Reserved2768) == 2768);
static_assert(offsetof(CSettingArchive, m_nDrdaFast) == 2772);
static_assert(offsetof(CSettingArchive, m_nDrdaSlow) == 2776);
static_assert(offsetof(CSettingArchive, m_bTuneTemperature) == 2780);
// Goes out as the last line of the dual calibration text file. SetModel does not set it; that
// method changes only m_nModelFlag.
static_assert(offsetof(CSettingArchive, m_nModelCode) == 2784);
static_assert(offsetof(CSettingArchive, m_PulseTriggerModeRegister) == 2786);
static_assert(offsetof(CSettingArchive, m_TvTriggerModeRegister) == 2788);
static_assert(offsetof(CSettingArchive, m_Reserved2790) == 2790);
static_assert(offsetof(CSettingArchive, m_CanTriggerModeRegister) == 2792);
static_assert(offsetof(CSettingArchive, m_LinTriggerModeRegister) == 2794);
static_assert(offsetof(CSettingArchive, m_nAverageCount) == 2796);
static_assert(offsetof(CSettingArchive, m_nAverageDone) == 2798);
static_assert(offsetof(CSettingArchive, m_bRedrawRequest) == 2800);
static_assert(offsetof(CSettingArchive, m_nTdcCalWord) == 2804);
static_assert(offsetof(CSettingArchive, m_nTrigZeroCalWord) == 2808);
static_assert(offsetof(CSettingArchive, m_nBacklight) == 2812);
static_assert(offsetof(CSettingArchive, m_nTriggerMode) == 2816);
static_assert(offsetof(CSettingArchive, m_nRunTriggerMode) == 2820);
static_assert(offsetof(CSettingArchive, m_nSavedTriggerMode) == 2824);
static_assert(offsetof(CSettingArchive, m_nColorScheme) == 2828);
static_assert(offsetof(CSettingArchive, m_dDelay) == 2832);
static_assert(offsetof(CSettingArchive, m_nDelayPartS) == 2840);
static_assert(offsetof(CSettingArchive, m_nDelayPartMs) == 2844);
static_assert(offsetof(CSettingArchive, m_nDelayPartUs) == 2848);
static_assert(offsetof(CSettingArchive, m_nDelayPartNs) == 2852);
static_assert(offsetof(CSettingArchive, m_nDelayPartPs) == 2856);
static_assert(offsetof(CSettingArchive, m_nTimeReference) == 2860);
static_assert(offsetof(CSettingArchive, m_nStopTimeReference) == 2864);
static_assert(offsetof(CSettingArchive, m_nSoundVolume) == 2868);
static_assert(offsetof(CSettingArchive, m_nSoundFrequency) == 2872);
static_assert(offsetof(CSettingArchive, m_nMathMode) == 2876);
static_assert(offsetof(CSettingArchive, m_nSavedMathMode) == 2880);
static_assert(offsetof(CSettingArchive, m_nSavedMeasureSource) == 2884);
static_assert(offsetof(CSettingArchive, m_Pad2886) == 2886);
static_assert(offsetof(CSettingArchive, m_nMathFunction) == 2888);
static_assert(offsetof(CSettingArchive, m_nMathOffset) == 2892);
static_assert(offsetof(CSettingArchive, m_nMathAddScale) == 2896);
static_assert(offsetof(CSettingArchive, m_nMathMulScale) == 2900);
static_assert(offsetof(CSettingArchive, m_nMathDiffScale) == 2904);
static_assert(offsetof(CSettingArchive, m_nMathIntegScale) == 2908);
static_assert(offsetof(CSettingArchive, m_nMathDivScale) == 2912);
static_assert(offsetof(CSettingArchive, m_bMathScaleAuto) == 2916);
static_assert(offsetof(CSettingArchive, m_nFFTSource) == 2920);
static_assert(offsetof(CSettingArchive, m_nFFTOffset) == 2924);
static_assert(offsetof(CSettingArchive, m_bFFTReset) == 2928);
static_assert(offsetof(CSettingArchive, m_nFFTScale) == 2932);
static_assert(offsetof(CSettingArchive, m_nFFTState) == 2936);
static_assert(offsetof(CSettingArchive, m_bMeterBuzzer) == 2940);
static_assert(offsetof(CSettingArchive, m_bKeySound) == 2944);
static_assert(offsetof(CSettingArchive, m_nAnalyzerChannel) == 2948);
static_assert(offsetof(CSettingArchive, m_nFFTWindow) == 2952);
static_assert(offsetof(CSettingArchive, m_bCursorReadout) == 2956);
static_assert(offsetof(CSettingArchive, m_nCursorSource) == 2960);
static_assert(offsetof(CSettingArchive, m_nCursorSourceMain) == 2964);
static_assert(offsetof(CSettingArchive, m_nCursorSourceZoom) == 2968);
static_assert(offsetof(CSettingArchive, m_nCursorSourceRoll) == 2972);
static_assert(offsetof(CSettingArchive, m_nCursorSourceXY) == 2976);
static_assert(offsetof(CSettingArchive, m_Reserved2980) == 2980);
static_assert(offsetof(CSettingArchive, m_nCursorMode) == 2984);
static_assert(offsetof(CSettingArchive, m_Pad2988) == 2988);
static_assert(offsetof(CSettingArchive, m_dCursorX1) == 2992);
static_assert(offsetof(CSettingArchive, m_dCursorX2) == 3000);
static_assert(offsetof(CSettingArchive, m_nCursorY1) == 3008);
static_assert(offsetof(CSettingArchive, m_nCursorY2) == 3012);
static_assert(offsetof(CSettingArchive, m_nMeasureWork) == 3016);
static_assert(offsetof(CSettingArchive, m_Reserved3032) == 3032);
static_assert(offsetof(CSettingArchive, m_nSelectedXCursor) == 3040);
static_assert(offsetof(CSettingArchive, m_nSelectedYCursor) == 3042);
static_assert(offsetof(CSettingArchive, m_nSaveFormat) == 3044);
static_assert(offsetof(CSettingArchive, m_nRecallWhat) == 3046);
static_assert(offsetof(CSettingArchive, m_nDelayPairCode) == 3048);
static_assert(offsetof(CSettingArchive, m_bMeasureOn) == 3052);
static_assert(offsetof(CSettingArchive, m_nMarkerTimeKind) == 3056);
static_assert(offsetof(CSettingArchive, m_nMarkerLevelKind) == 3058);
static_assert(offsetof(CSettingArchive, m_nMarkerReadout) == 3060);
static_assert(offsetof(CSettingArchive, m_Pad3062) == 3062);
static_assert(offsetof(CSettingArchive, m_bTdcCalDone) == 3064);
static_assert(offsetof(CSettingArchive, m_nCalMax) == 3068);
static_assert(offsetof(CSettingArchive, m_nCalMin) == 3072);
static_assert(offsetof(CSettingArchive, m_bCalCheckStored) == 3076);
static_assert(offsetof(CSettingArchive, m_nLoggerSlot) == 3080);
static_assert(offsetof(CSettingArchive, m_nUsbMode) == 3084);
static_assert(offsetof(CSettingArchive, m_nSaveSlot) == 3088);
static_assert(offsetof(CSettingArchive, m_nRecallSlot) == 3092);
static_assert(offsetof(CSettingArchive, m_Reserved3096) == 3096);
static_assert(offsetof(CSettingArchive, m_nTriggerLevelPosition) == 3100);
// From here to 3248 lie nine tables of 16 bytes, each holding four 32-bit words indexed by
// interleaving and then by channel. CalCompWord picks the table and the word. The word at 3248
// stands alone and has no such index.
static_assert(offsetof(CSettingArchive, m_nCalCompTrigZero) == 3104);
static_assert(offsetof(CSettingArchive, m_nCalCompTrigPos) == 3120);
static_assert(offsetof(CSettingArchive, m_nCalCompTrigNeg) == 3136);
static_assert(offsetof(CSettingArchive, m_nCalCompZero) == 3152);
static_assert(offsetof(CSettingArchive, m_nCalCompFineGain) == 3168);
static_assert(offsetof(CSettingArchive, m_nCalCompDcGain) == 3184);
static_assert(offsetof(CSettingArchive, m_nCalCompCoarseGain) == 3200);
static_assert(offsetof(CSettingArchive, m_nCalCompOther) == 3216);
static_assert(offsetof(CSettingArchive, m_nCalCompOtherSub) == 3232);
static_assert(offsetof(CSettingArchive, m_nCalComp2GS) == 3248);
static_assert(offsetof(CSettingArchive, m_nPowerVoltAmp) == 3252);
static_assert(offsetof(CSettingArchive, m_nPowerVoltProbe) == 3254);
static_assert(offsetof(CSettingArchive, m_nPowerSensitivity) == 3256);
static_assert(offsetof(CSettingArchive, m_nZoomSteps) == 3258);
static_assert(offsetof(CSettingArchive, m_nDelayEditS) == 3260);
static_assert(offsetof(CSettingArchive, m_nDelayEditMs) == 3264);
static_assert(offsetof(CSettingArchive, m_nDelayEditUs) == 3268);
static_assert(offsetof(CSettingArchive, m_nDelayEditNs) == 3272);
static_assert(offsetof(CSettingArchive, m_nDelayEditPs) == 3276);
static_assert(offsetof(CSettingArchive, m_bAutoScaleTracking) == 3280);
static_assert(offsetof(CSettingArchive, m_bAutoTrackEnabled) == 3284);
static_assert(offsetof(CSettingArchive, m_bAutoScaleCh1Pending) == 3288);
static_assert(offsetof(CSettingArchive, m_bAutoScaleCh2Pending) == 3292);
static_assert(offsetof(CSettingArchive, m_Reserved3296) == 3296);
static_assert(offsetof(CSettingArchive, m_nPrevCh1VoltDivIndex) == 3298);
static_assert(offsetof(CSettingArchive, m_nPrevCh2VoltDivIndex) == 3300);
static_assert(offsetof(CSettingArchive, m_nPrevTimeBaseIndex) == 3302);
static_assert(offsetof(CSettingArchive, m_nPrevCh1Position) == 3304);
static_assert(offsetof(CSettingArchive, m_nPrevCh2Position) == 3306);
static_assert(offsetof(CSettingArchive, m_nPrevMathMode) == 3308);
static_assert(offsetof(CSettingArchive, m_nPrevAcquireType) == 3310);
static_assert(offsetof(CSettingArchive, m_nPrevAverageCount) == 3312);
static_assert(offsetof(CSettingArchive, m_Pad3314) == 3314);
static_assert(offsetof(CSettingArchive, m_nPrevRecordLength) == 3316);
static_assert(offsetof(CSettingArchive, m_nPrevTriggerSetting) == 3320);
static_assert(offsetof(CSettingArchive, m_Pad3322) == 3322);
static_assert(offsetof(CSettingArchive, m_nPrevTriggerType) == 3324);
static_assert(offsetof(CSettingArchive, m_nAutoScaleTriggerMode) == 3328);
static_assert(offsetof(CSettingArchive, m_Pad3330) == 3330);
static_assert(offsetof(CSettingArchive, m_nPrevEdgeTriggerSource) == 3332);
static_assert(offsetof(CSettingArchive, m_nPrevEdgeCoupling) == 3336);
static_assert(offsetof(CSettingArchive, m_nPrevEdgeSlope) == 3340);
static_assert(offsetof(CSettingArchive, m_nPrevCh1TriggerLevel) == 3344);
static_assert(offsetof(CSettingArchive, m_nPrevCh2TriggerLevel) == 3348);
static_assert(offsetof(CSettingArchive, m_nPrevTriggerLevelPosition) == 3352);
static_assert(offsetof(CSettingArchive, m_bPrevVectors) == 3356);
static_assert(offsetof(CSettingArchive, m_bPrevSinc) == 3360);
static_assert(offsetof(CSettingArchive, m_nPrevPersistence) == 3364);
static_assert(offsetof(CSettingArchive, m_nPrevAcquisitionMode) == 3368);
static_assert(offsetof(CSettingArchive, m_nPrevXYMode) == 3370);
static_assert(offsetof(CSettingArchive, m_nPrevTimeReference) == 3372);
static_assert(offsetof(CSettingArchive, m_Pad3374) == 3374);
static_assert(offsetof(CSettingArchive, m_dPrevDelay) == 3376);
static_assert(offsetof(CSettingArchive, m_nPrevGlitchSource) == 3384);
static_assert(offsetof(CSettingArchive, m_Pad3386) == 3386);
static_assert(offsetof(CSettingArchive, m_nPrevGlitchCoupling) == 3388);
static_assert(offsetof(CSettingArchive, m_nPrevGlitchPolarity) == 3392);
static_assert(offsetof(CSettingArchive, m_nPrevGlitchQualifier) == 3394);
static_assert(offsetof(CSettingArchive, m_nPrevGlitchMin) == 3396);
static_assert(offsetof(CSettingArchive, m_nPrevGlitchMax) == 3400);
static_assert(offsetof(CSettingArchive, m_nPrevTVSource) == 3404);
static_assert(offsetof(CSettingArchive, m_nPrevTVStandard) == 3406);
static_assert(offsetof(CSettingArchive, m_nPrevTVMode) == 3408);
static_assert(offsetof(CSettingArchive, m_nPrevTVLine) == 3410);
static_assert(offsetof(CSettingArchive, m_nPrevNthEdgeSource) == 3412);
static_assert(offsetof(CSettingArchive, m_Pad3414) == 3414);
static_assert(offsetof(CSettingArchive, m_nPrevNthEdgeCount) == 3416);
static_assert(offsetof(CSettingArchive, m_nPrevNthEdgeIdleTime) == 3420);
static_assert(offsetof(CSettingArchive, m_nPrevNthEdgeSlope) == 3424);
static_assert(offsetof(CSettingArchive, m_nPreRollTriggerMode) == 3426);
static_assert(offsetof(CSettingArchive, m_nPrevCANSource) == 3428);
static_assert(offsetof(CSettingArchive, m_nPrevCANSignal) == 3430);
static_assert(offsetof(CSettingArchive, m_nPrevCANStandard) == 3432);
static_assert(offsetof(CSettingArchive, m_nPrevCANBaud) == 3434);
static_assert(offsetof(CSettingArchive, m_nPrevCANSamplePoint) == 3436);
static_assert(offsetof(CSettingArchive, m_Reserved3438) == 3438);
static_assert(offsetof(CSettingArchive, m_nPrevLinWords) == 3440);
static_assert(offsetof(CSettingArchive, m_nAutoScaleState) == 3450);
static_assert(offsetof(CSettingArchive, m_bCh1ShownBeforeAutoScale) == 3452);
static_assert(offsetof(CSettingArchive, m_bCh2ShownBeforeAutoScale) == 3456);
static_assert(offsetof(CSettingArchive, m_bAutoScaleActive) == 3460);
static_assert(offsetof(CSettingArchive, m_nAutoScaleMode) == 3464);
static_assert(offsetof(CSettingArchive, m_nAutoScaleChannels) == 3466);
static_assert(offsetof(CSettingArchive, m_nAutoScaleAcqMode) == 3468);
static_assert(offsetof(CSettingArchive, m_Pad3470) == 3470);
static_assert(offsetof(CSettingArchive, m_nHoldoff) == 3472);
static_assert(offsetof(CSettingArchive, m_bSettingChanged) == 3476);
static_assert(offsetof(CSettingArchive, m_nTriggerType) == 3480);
static_assert(offsetof(CSettingArchive, m_Reserved3484) == 3484);
static_assert(offsetof(CSettingArchive, m_Pad3486) == 3486);
static_assert(offsetof(CSettingArchive, m_bAcquireRestart) == 3488);
static_assert(offsetof(CSettingArchive, m_nTVTriggerSource) == 3492);
static_assert(offsetof(CSettingArchive, m_nTVTriggerStandard) == 3494);
static_assert(offsetof(CSettingArchive, m_nTVCustomLine) == 3496);
static_assert(offsetof(CSettingArchive, m_nTVTriggerModePerStandard) == 3526);
static_assert(offsetof(CSettingArchive, m_nGlitchTriggerSource) == 3544);
static_assert(offsetof(CSettingArchive, m_nGlitchTriggerPolarity) == 3546);
static_assert(offsetof(CSettingArchive, m_nGlitchTriggerQualifier) == 3548);
static_assert(offsetof(CSettingArchive, m_Pad3550) == 3550);
static_assert(offsetof(CSettingArchive, m_nGlitchMin1) == 3552);
static_assert(offsetof(CSettingArchive, m_nGlitchMax1) == 3556);
static_assert(offsetof(CSettingArchive, m_nGlitchMin2) == 3560);
static_assert(offsetof(CSettingArchive, m_nGlitchMax2) == 3564);
static_assert(offsetof(CSettingArchive, m_nGlitchMin3) == 3568);
static_assert(offsetof(CSettingArchive, m_nGlitchMax3) == 3572);
static_assert(offsetof(CSettingArchive, m_nCANTriggerSource) == 3576);
static_assert(offsetof(CSettingArchive, m_nCANBaud) == 3578);
static_assert(offsetof(CSettingArchive, m_nCANSamplePoint) == 3580);
static_assert(offsetof(CSettingArchive, m_nCANStandard) == 3582);
static_assert(offsetof(CSettingArchive, m_nCANTriggerOn) == 3584);
static_assert(offsetof(CSettingArchive, m_nCANSignal) == 3586);
static_assert(offsetof(CSettingArchive, m_nLINTriggerSource) == 3588);
static_assert(offsetof(CSettingArchive, m_nLINBaud) == 3590);
static_assert(offsetof(CSettingArchive, m_nLINSamplePoint) == 3592);
static_assert(offsetof(CSettingArchive, m_nLINStandard) == 3594);
static_assert(offsetof(CSettingArchive, m_nLINTriggerOn) == 3596);
static_assert(offsetof(CSettingArchive, m_nLINSync) == 3598);
static_assert(offsetof(CSettingArchive, m_nNthEdgeTriggerSource) == 3600);
static_assert(offsetof(CSettingArchive, m_nTriggerSetting) == 3602);
static_assert(offsetof(CSettingArchive, m_nNthEdgeIdleTime) == 3604);
static_assert(offsetof(CSettingArchive, m_nNthEdgeCount) == 3608);
static_assert(offsetof(CSettingArchive, m_nNthEdgeSlope) == 3612);
static_assert(offsetof(CSettingArchive, m_Pad3614) == 3614);
static_assert(offsetof(CSettingArchive, m_MeterData) == 3616);
// Twelve 16-bit words, six for each channel, since 3640 + 24 = 3664. The set at 3678 has the same
// shape for the state without interleaving, so TrigCalWord can use one index for both.
static_assert(offsetof(CSettingArchive, m_nTrigCalInter) == 3640);
static_assert(offsetof(CSettingArchive, m_nTrigLevelCalZero) == 3664);
static_assert(offsetof(CSettingArchive, m_nTrigLevelCalPos) == 3666);
static_assert(offsetof(CSettingArchive, m_nTrigLevelCalNeg) == 3668);
static_assert(offsetof(CSettingArchive, m_nExtTrigCal) == 3670);
static_assert(offsetof(CSettingArchive, m_nTrigCalNonInter) == 3678);
static_assert(offsetof(CSettingArchive, m_Pad3702) == 3702);
static_assert(offsetof(CSettingArchive, m_bDisplayCleared) == 3704);
static_assert(offsetof(CSettingArchive, m_nStopCh1VoltDivIndex) == 3708);
static_assert(offsetof(CSettingArchive, m_nStopCh2VoltDivIndex) == 3710);
static_assert(offsetof(CSettingArchive, m_nStopCh1Position) == 3712);
static_assert(offsetof(CSettingArchive, m_nStopCh2Position) == 3716);
static_assert(offsetof(CSettingArchive, m_dStopDelay) == 3720);
static_assert(offsetof(CSettingArchive, m_nStopTriggerOverrun) == 3728);
static_assert(offsetof(CSettingArchive, m_nPreRollTimeBaseIndex) == 3732);
static_assert(offsetof(CSettingArchive, m_Pad3734) == 3734);
static_assert(offsetof(CSettingArchive, m_dPreRollDelay) == 3736);
static_assert(offsetof(CSettingArchive, m_nRollModeTimeBaseIndex) == 3744);
static_assert(offsetof(CSettingArchive, m_Pad3746) == 3746);
static_assert(offsetof(CSettingArchive, m_nTriggerLevelNoticeTime) == 3748);
static_assert(offsetof(CSettingArchive, m_nAutoPowerOff) == 3752);
static_assert(offsetof(CSettingArchive, m_nTimeBaseNoticeTime) == 3756);
static_assert(offsetof(CSettingArchive, m_nZoomNoticeTime) == 3760);
static_assert(offsetof(CSettingArchive, m_nCh1OffsetNoticeTime) == 3764);
static_assert(offsetof(CSettingArchive, m_nCh2OffsetNoticeTime) == 3768);
static_assert(offsetof(CSettingArchive, m_nDelayValueNoticeTime) == 3772);
static_assert(offsetof(CSettingArchive, m_nCursorNoticeTime) == 3776);
static_assert(offsetof(CSettingArchive, m_nHorizontalLimitNoticeTime) == 3780);
static_assert(offsetof(CSettingArchive, m_nMathNoticeTime) == 3784);
static_assert(offsetof(CSettingArchive, m_nTriggerLimitNoticeTime) == 3788);
static_assert(offsetof(CSettingArchive, m_nEventNoticeTime) == 3792);
static_assert(offsetof(CSettingArchive, m_nEventCode) == 3796);
static_assert(offsetof(CSettingArchive, m_Pad3798) == 3798);
static_assert(offsetof(CSettingArchive, m_nInputNoticeTime) == 3800);
static_assert(offsetof(CSettingArchive, m_nInputNoticeChannel) == 3804);
static_assert(offsetof(CSettingArchive, m_Pad3806) == 3806);
static_assert(offsetof(CSettingArchive, m_bCh1Enabled) == 3808);
static_assert(offsetof(CSettingArchive, m_bCh2Enabled) == 3812);
static_assert(offsetof(CSettingArchive, m_nStopRollTimeBaseIndex) == 3816);
static_assert(offsetof(CSettingArchive, m_Pad3818) == 3818);
static_assert(offsetof(CSettingArchive, m_Reserved3820) == 3820);
static_assert(offsetof(CSettingArchive, m_Reserved3824) == 3824);
static_assert(offsetof(CSettingArchive, m_nSampledHardwareWord) == 3828);
static_assert(offsetof(CSettingArchive, m_Reserved3832) == 3832);
static_assert(offsetof(CSettingArchive, m_bZoomMeasureFlag) == 3836);
static_assert(offsetof(CSettingArchive, m_nMeasureDialogPage) == 3840);
static_assert(offsetof(CSettingArchive, m_bMeasureDlgWord) == 3844);
static_assert(offsetof(CSettingArchive, m_nMeasureSelect) == 3848);
static_assert(offsetof(CSettingArchive, m_nMeasureKind) == 3852);
static_assert(offsetof(CSettingArchive, m_Pad3854) == 3854);
static_assert(offsetof(CSettingArchive, m_nMeasureSource1) == 3856);
static_assert(offsetof(CSettingArchive, m_nMeasureSource2) == 3860);
static_assert(offsetof(CSettingArchive, m_bTraceHidden) == 3864);
static_assert(offsetof(CSettingArchive, m_nSamplingScratch) == 3868);
static_assert(offsetof(CSettingArchive, m_Reserved3870) == 3870);
static_assert(offsetof(CSettingArchive, m_nMenuCurrent) == 3876);
static_assert(offsetof(CSettingArchive, m_nMenuPrevious) == 3878);
// Kind, parameter and flags are three parallel arrays of four 16-bit entries, eight bytes each.
// One slot is the same index in all three, which is why the slot methods accept 0 to 3.
static_assert(offsetof(CSettingArchive, m_nMeasureSlotKind) == 3880);
static_assert(offsetof(CSettingArchive, m_nMeasureSlotParam) == 3888);
static_assert(offsetof(CSettingArchive, m_nMeasureSlotFlags) == 3896);
static_assert(offsetof(CSettingArchive, m_Reserved3904) == 3904);
static_assert(offsetof(CSettingArchive, m_nCalCheckWord) == 3910);
static_assert(offsetof(CSettingArchive, m_bSaveInvert) == 3912);
static_assert(offsetof(CSettingArchive, m_bRecalledTraceShown) == 3916);
static_assert(offsetof(CSettingArchive, m_bPrintInvert) == 3920);
static_assert(offsetof(CSettingArchive, m_Reserved3924) == 3924);
static_assert(offsetof(CSettingArchive, m_Reserved3928) == 3928);
static_assert(offsetof(CSettingArchive, m_nQuickPrint) == 3932);
static_assert(offsetof(CSettingArchive, m_nMeterLoggerQuickPrint) == 3936);
static_assert(offsetof(CSettingArchive, m_nPrintFormat) == 3940);
static_assert(offsetof(CSettingArchive, m_Reserved3944) == 3944);
static_assert(offsetof(CSettingArchive, m_bAutoScaleBusy) == 3948);
static_assert(offsetof(CSettingArchive, m_nDisplayMode) == 3952);
static_assert(offsetof(CSettingArchive, m_Pad3954) == 3954);
static_assert(offsetof(CSettingArchive, m_nAutoTrackStep) == 3956);
static_assert(offsetof(CSettingArchive, m_bCh1Running) == 3960);
static_assert(offsetof(CSettingArchive, m_bCh2Running) == 3964);
static_assert(offsetof(CSettingArchive, m_bAntiAliasing) == 3968);
static_assert(offsetof(CSettingArchive, m_Reserved3972) == 3972);
static_assert(offsetof(CSettingArchive, m_Reserved3976) == 3976);
static_assert(offsetof(CSettingArchive, m_nScopeLoggerItemCount) == 3980);
static_assert(offsetof(CSettingArchive, m_nScopeLoggerItems) == 3982);
static_assert(offsetof(CSettingArchive, m_nSamplingCounter) == 3990);
static_assert(offsetof(CSettingArchive, m_bSelfCalRequested) == 3992);
static_assert(offsetof(CSettingArchive, m_bSelfCalRunning) == 3996);
// The four window bounds are 16-bit fields, so their setters clamp the value before they narrow
// it.
static_assert(offsetof(CSettingArchive, m_nMeasureWindowStart) == 4000);
static_assert(offsetof(CSettingArchive, m_nMeasureWindowEnd) == 4002);
static_assert(offsetof(CSettingArchive, m_nZoomMeasureWindowStart) == 4004);
static_assert(offsetof(CSettingArchive, m_nZoomMeasureWindowEnd) == 4006);
static_assert(offsetof(CSettingArchive, m_Reserved4008) == 4008);
static_assert(offsetof(CSettingArchive, m_nLanguage) == 4012);
static_assert(offsetof(CSettingArchive, m_Reserved4014) == 4014);
static_assert(offsetof(CSettingArchive, m_nMeterLoggerState) == 4020);
static_assert(offsetof(CSettingArchive, m_Pad4022) == 4022);
static_assert(offsetof(CSettingArchive, m_nMeterLoggerFunction) == 4024);
static_assert(offsetof(CSettingArchive, m_Reserved4028) == 4028);
static_assert(offsetof(CSettingArchive, m_nScopeLoggerState) == 4032);
static_assert(offsetof(CSettingArchive, m_nScopeLoggerStatistic) == 4034);
static_assert(offsetof(CSettingArchive, m_nLoggerKind) == 4036);
// The text methods near the end of the file read these five clock fields. They do not ask the
// system clock themselves, so their texts are as current as these fields.
static_assert(offsetof(CSettingArchive, m_nClockYear) == 4040);
static_assert(offsetof(CSettingArchive, m_nClockMonth) == 4044);
static_assert(offsetof(CSettingArchive, m_nClockDay) == 4048);
static_assert(offsetof(CSettingArchive, m_nClockHour) == 4052);
static_assert(offsetof(CSettingArchive, m_nClockMinute) == 4056);
static_assert(offsetof(CSettingArchive, m_Reserved4060) == 4060);
static_assert(offsetof(CSettingArchive, m_Reserved4064) == 4064);
static_assert(offsetof(CSettingArchive, m_Reserved4068) == 4068);
// Part of the image like its neighbours, so SaveEnv has to switch it off before the record is
// written.
static_assert(offsetof(CSettingArchive, m_bHelpMode) == 4072);
static_assert(offsetof(CSettingArchive, m_nHelpPage) == 4076);
static_assert(offsetof(CSettingArchive, m_nHelpKey) == 4078);
static_assert(offsetof(CSettingArchive, m_nHelpThumbBottom) == 4080);
static_assert(offsetof(CSettingArchive, m_nHelpThumbTop) == 4082);
static_assert(offsetof(CSettingArchive, m_bHelpMenuPage) == 4084);
static_assert(offsetof(CSettingArchive, m_bTimeRefKey) == 4088);
static_assert(offsetof(CSettingArchive, m_bHelpRunStop) == 4092);
static_assert(offsetof(CSettingArchive, m_Reserved4096) == 4096);
static_assert(offsetof(CSettingArchive, m_Reserved4098) == 4098);
static_assert(offsetof(CSettingArchive, m_nSamplingResult) == 4104);
// The last position checked. The image is written with the size of the whole object, so a field
// added behind this one would lengthen the file even though all the asserts above still hold.
static_assert(offsetof(CSettingArchive, m_Reserved4108) == 4108);

namespace {

// First word of the settings file, written ahead of the model flag and the image.
constexpr int32_t kFileVersion = 1606;
// These paths are fixed, whatever path SaveEnv is given for the image. Saving to two different
// image files therefore rewrites the same calibration texts both times. The third file is a log
// that only SaveSelfCalFail writes.
constexpr const char* kCalDualPath = "\\Nand Flash\\CalDual.txt";
constexpr const char* kNonInterTrigCalPath = "\\Nand Flash\\NonInterTrigCal.txt";
constexpr const char* kSelfCalResultPath = "\\Nand Flash\\SelfCalResult.txt";
// Far above the few lines of failed calibration steps a unit collects.
constexpr uint64_t kMaxSelfCalLogBytes = 4 << 20;

// Settings saves run one at a time: they share the calibration files, and two saves of
// the same image file must not mix.
std::mutex& SaveMutex() {
  // Created on first use, which the language makes safe between threads. The mutex is not
  // recursive, so code that runs inside a save must not start another one on the same thread.
  static std::mutex mutex;
  return mutex;
}

// Null means that no hook is installed. The variable is atomic because the hook may be set on one
// thread while another is in the middle of a save.
std::atomic<SaveEnvStageHook> g_saveEnvStageHook{nullptr};

// The pointer is loaded once into a local, so a hook removed between the test and the call cannot
// turn into a call through null. In a save started by SaveEnv the hook runs on the saving thread
// with the save mutex held; it delays that save and must not call SaveEnv.
void ReachedSaveStage(SaveEnvStage stage) {
  if (SaveEnvStageHook hook = g_saveEnvStageHook.load()) hook(stage);
}

// "%X" of a value widened to 32 bits: negative values print as eight digits.
void PrintHex(File& file, int32_t value) { file.Printf("%X\n", static_cast<unsigned>(value)); }

// The clamp comes before the narrowing because a plain cast would wrap: 40000 would become -25536
// as a 16-bit value, while here it becomes 12000. Negative input becomes 0.
int16_t ClampToRecord(int value) { return static_cast<int16_t>(std::clamp(value, 0, 12000)); }

}  // namespace

// Passing null removes the hook. A save already under way sees the change at the next stage it
// reaches.
void SetSaveEnvStageHook(SaveEnvStageHook hook) { g_saveEnvStageHook = hook; }

namespace {
// Works like the save hook above: null until set, and atomic so that it can be changed while
// another thread reports a sweep change.
std::atomic<SweepChangeHook> g_sweepChangeHook{nullptr};
}  // namespace

// Replaces the hook set before, so one at most is installed; null switches the report off.
void SetSweepChangeHook(SweepChangeHook hook) { g_sweepChangeHook = hook; }

// Calls the hook on the thread that reports the change and returns when the hook does. Without a
// hook it does nothing.
void setting_archive::SweepChanged() {
  if (SweepChangeHook hook = g_sweepChangeHook.load()) hook();
}

// Callers share this single object and get it by reference, so a change through one reference is
// seen through the others. It is built at the first call. Code that needs values that stay put has
// to copy the record, as SaveEnv does.
CSettingArchive& GetSettingArchive() {
  static CSettingArchive archive;
  return archive;
}

// Only the channel records need a call of their own, because each is told its number. In the
// shared object, fields without an initializer start at zero, since static storage is zeroed
// before the constructor runs. The copy in SaveEnv is made by copying and does not pass through
// here.
CSettingArchive::CSettingArchive() {
  m_Channel1.Initialize(0);
  m_Channel2.Initialize(1);
}

// Channel numbers count from 0. Any number other than 0 and 1 gives null, so a caller that takes
// its number from outside must test the result before using it.
CChannel* CSettingArchive::ChannelRecord(int channel) {
  return channel == 0 ? &m_Channel1 : channel == 1 ? &m_Channel2 : nullptr;
}

// Twin of the method above for const callers such as GetChannelTriggerLevel. The two must map the
// numbers alike.
const CChannel* CSettingArchive::ChannelRecord(int channel) const {
  return channel == 0 ? &m_Channel1 : channel == 1 ? &m_Channel2 : nullptr;
}

// ===== Settings file and calibration-word files =====

BOOL CSettingArchive::SaveEnv(std::string_view path) {
  // This clears the flag in the live record as well, so a save ends a help mode begun with
  // StartHelpMode.
  m_bHelpMode = 0;  // no saved image has the help mode on
  // Held until the return, so the copy, the image and the calibration files of one save are
  // finished before the next save starts. It orders saves against each other only; the setters in
  // this file do not take it.
  std::lock_guard lock(SaveMutex());
  // Every file of this save comes from one copy of the record, so fields that other
  // threads change meanwhile cannot mix old and new values within the save.
  CSettingArchive snapshot(*this);
  // Needed a second time because StartHelpMode does not take the lock and may have set the live
  // flag again between the first clearing and the copy.
  snapshot.m_bHelpMode = 0;
  // The image goes first. If it cannot be written, the method leaves before any calibration file
  // is touched, so those files still hold what the last save gave them.
  if (!snapshot.WriteImageFile(path)) return FALSE;
  // From here on nothing is checked: the result TRUE says that the image is in place, not that
  // each calibration file was rewritten. A calibration file that does not open is passed over and
  // the next one is still tried.
  snapshot.m_Channel1.SaveChannelCal(0);
  snapshot.m_Channel2.SaveChannelCal(1);
  snapshot.SaveCalDual();
  snapshot.SaveNonInterTrigCal();
  return TRUE;
}

// The image goes through a replacing file: a save cut short leaves the old file or the
// new one, never a short or mixed one.
BOOL CSettingArchive::WriteImageFile(std::string_view path) const {
  // Writes the bytes of the object it is called on. SaveEnv calls it on its private copy, so the
  // fields cannot change between the first and the last byte.
  platform::ReplacingFile file;
  if (file.Open(path) != FileResult::Ok) return FALSE;
  // Two 32-bit words, eight bytes in all. The 16-bit model flag is widened to fill the second one.
  const int32_t header[2] = {kFileVersion, m_nModelFlag};
  bool ok = file->Write(header, sizeof header) == sizeof header;
  // This stage is reported whether or not the header was written in full; ok is looked at only
  // afterwards.
  ReachedSaveStage(SaveEnvStage::kHeaderWritten);
  // The chain stops at the first failure: after a short header the image is not written, and after
  // a short image nothing is flushed. The flush has to succeed before the commit, or the new name
  // could stand for data that never arrived.
  ok = ok && file->Write(this, sizeof *this) == sizeof *this && file->Flush();
  // Leaving without Commit keeps the file that was under this path before.
  if (!ok) return FALSE;
  // At this point the new contents are complete but the path still leads to the old file. An
  // interruption here costs the new settings and leaves the old ones whole.
  ReachedSaveStage(SaveEnvStage::kImageFlushed);
  if (!file.Commit()) return FALSE;
  // Reached only after a successful commit, so from here on the path leads to the new image.
  ReachedSaveStage(SaveEnvStage::kImageRenamed);
  return TRUE;
}

// While a calibration file is read-only (outside a calibration) it does not open and
// keeps its contents.
void CSettingArchive::SaveCalDual() const {
  // Takes its values from the object it is called on, in SaveEnv the copy, so the text agrees with
  // the image written just before.
  platform::ReplacingFile replacing;
  if (replacing.Open(kCalDualPath, platform::kOpenText) != FileResult::Ok) return;
  File& file = *replacing;
  PrintHex(file, m_nCalMax);
  PrintHex(file, m_nCalMin);
  PrintHex(file, m_nCalCheckWord);
  // The words are unsigned 16-bit values, so they print as four digits at most: 0xFFFF gives FFFF,
  // whereas a 32-bit -1 gives FFFFFFFF. The order is that of TrigCalWord, six words for channel 0
  // and then six for channel 1.
  for (WORD word : m_nTrigCalInter) PrintHex(file, word);
  PrintHex(file, m_nTrigLevelCalZero);
  PrintHex(file, m_nTrigLevelCalPos);
  PrintHex(file, m_nTrigLevelCalNeg);
  PrintHex(file, m_nHorizCompInter);
  PrintHex(file, m_nHorizCompNonInter);
  PrintHex(file, m_nDrdaFast);
  PrintHex(file, m_nDrdaSlow);
  PrintHex(file, m_nModelCode);
  // The result is not passed on. If the replacement fails, the earlier file stays and SaveEnv
  // still reports success for the image.
  replacing.Commit();
}

// Rewritten only when it exists: without it the loader takes the interleaving words.
void CSettingArchive::SaveNonInterTrigCal() const {
  if (!platform::FileExists(kNonInterTrigCalPath)) return;
  platform::ReplacingFile file;
  if (file.Open(kNonInterTrigCalPath, platform::kOpenText) != FileResult::Ok) return;
  // Twelve lines in the same order as the trigger words of the other file: the six elements of
  // channel 0, then the six of channel 1.
  for (WORD word : m_nTrigCalNonInter) PrintHex(*file, word);
  file.Commit();
}

// The failure log grows by whole replacements (what it held, then the new entry), so a
// cut-off save never leaves it short and no link planted under its name is written into.
void CSettingArchive::SaveSelfCalFail(int channel) {
  // Receives the old contents of the log, to which the new entry is added further down.
  std::string log;
  const FileResult read = platform::ReadFileBytes(kSelfCalResultPath, log, kMaxSelfCalLogBytes);
  platform::DebugPrintf("SaveSelfCalFail\r\n");
  // A missing file is the normal first case and starts the log with this entry. Any other read
  // failure ends the method here, because writing the log back without its old contents would wipe
  // out the earlier entries.
  if (read != FileResult::Ok && read != FileResult::NotFound) return;
  const CChannel* record = ChannelRecord(channel);
  std::string entry;
  // The record is tested first, because a number that has no channel record must not be used as an
  // index into the calibration array. The mode is loaded once, so the comparisons below judge the
  // same value even if the calibration moves on meanwhile.
  const int32_t mode = record ? GetHardware().m_SelfCal[channel].m_nCalMode.load() : 0;
  if (!record)
    LOG_EXCEPTION("CSettingArchive::SaveSelfCalFail");
  else if (mode == 1)
    entry = platform::Format("\r\nFail Ch%d Zero Cal - %fV/div - Int %d - BW %d\r\n", channel + 1,
                             GetVoltDivision(channel), IsInterleavingMode(channel) ? 1 : 0, record->m_nBandwidth);
  else if (mode == 2 || mode == 3)
    entry = platform::Format("\r\nFail Ch%d Offset Cal - %fV/div \r\n", channel + 1, GetVoltDivision(channel));
  // Modes other than 1, 2 and 3, and an unknown channel, leave the entry empty; the log is then
  // replaced by the same contents it had. In the written entries channel 0 appears as Ch1.
  platform::ReplaceFileBytes(kSelfCalResultPath, log + entry);
}

// ===== Trigger and gain calibration words =====

bool CSettingArchive::IsInterleavingMode(int channel) const {
  // The time base counts as fast below this index, and the limit depends on the model. With index
  // 13, a record whose model flag is 1 is still fast (13 < 14), while one with flag 0 is not (13
  // >= 12).
  const int limit = m_nModelFlag == 1 ? 14 : 12;
  const bool fast = m_nTimeBaseIndex < limit;
  const bool ch1 = m_Channel1.m_bShow != 0;
  const bool ch2 = m_Channel2.m_bShow != 0;
  // A channel interleaves only while it is shown alone. With both channels shown, or neither, the
  // answer is false for both, whatever the time base. With only channel 0 shown on a fast time
  // base it is true for 0 and false for 1.
  switch (channel) {
    case 0: return ch1 && !ch2 && fast;
    case 1: return ch2 && !ch1 && fast;
    // A number other than 0 or 1 is logged and answered as not interleaving.
    default:
      // Reported under the header's module name, where this test has always been logged.
      platform::LogException("settingarchive.h", __LINE__, "CSettingArchive::IsInterleavingMode");
      return false;
  }
}

// element: 0..5 = rising zero, positive, negative, falling zero, positive, negative.
WORD& CSettingArchive::TrigCalWord(int channel, int element) {
  // The set is chosen anew at each call from the channels shown and the time base. A word stored
  // while a channel interleaves is thus not the one read after the other channel is switched on;
  // that read goes to the second set.
  WORD* set = IsInterleavingMode(channel) ? m_nTrigCalInter : m_nTrigCalNonInter;
  // Channel 1 with element 3, its falling zero, is word 1 * 6 + 3 = 9 of the twelve. The caller
  // must keep the channel to 0 or 1 and the element to 0 to 5; the accessors below pass constants
  // within those ranges.
  return set[channel * 6 + element];
}

// Uses the lookup above so that the choice of the set exists once. Removing const changes nothing
// here, because the word is only read and returned by value.
WORD CSettingArchive::TrigCalWord(int channel, int element) const {
  return const_cast<CSettingArchive*>(this)->TrigCalWord(channel, element);
}

// The accessors from here on only fix a channel and an element for TrigCalWord. Each one therefore
// reaches the interleaving or the other set according to the state at the moment of the call, and
// a get matches an earlier set only while that state is the same.
WORD CSettingArchive::GetCh1TrigZeroRise() const { return TrigCalWord(0, 0); }
void CSettingArchive::SetCh1TrigZeroRise(WORD word) { TrigCalWord(0, 0) = word; }
WORD CSettingArchive::GetCh1TrigPosRise() const { return TrigCalWord(0, 1); }
void CSettingArchive::SetCh1TrigPosRise(WORD word) { TrigCalWord(0, 1) = word; }
WORD CSettingArchive::GetCh1TrigNegRise() const { return TrigCalWord(0, 2); }
void CSettingArchive::SetCh1TrigNegRise(WORD word) { TrigCalWord(0, 2) = word; }
// Despite its general name this reads element 3, the falling zero, and is the counterpart of
// SetCh1TrigZeroFall.
WORD CSettingArchive::GetTriggerCalCh1() const { return TrigCalWord(0, 3); }
void CSettingArchive::SetCh1TrigZeroFall(WORD word) { TrigCalWord(0, 3) = word; }
WORD CSettingArchive::GetCh1TrigPosFall() const { return TrigCalWord(0, 4); }
void CSettingArchive::SetCh1TrigPosFall(WORD word) { TrigCalWord(0, 4) = word; }
WORD CSettingArchive::GetCh1TrigNegFall() const { return TrigCalWord(0, 5); }
void CSettingArchive::SetCh1TrigNegFall(WORD word) { TrigCalWord(0, 5) = word; }
// The words of the second channel start at index 6 of the chosen set, which is where this one
// reads.
WORD CSettingArchive::GetCh2TrigZeroRise() const { return TrigCalWord(1, 0); }
void CSettingArchive::SetCh2TrigZeroRise(WORD word) { TrigCalWord(1, 0) = word; }
WORD CSettingArchive::GetCh2TrigPosRise() const { return TrigCalWord(1, 1); }
void CSettingArchive::SetCh2TrigPosRise(WORD word) { TrigCalWord(1, 1) = word; }
WORD CSettingArchive::GetCh2TrigNegRise() const { return TrigCalWord(1, 2); }
void CSettingArchive::SetCh2TrigNegRise(WORD word) { TrigCalWord(1, 2) = word; }
// As for the first channel, this is the getter for the falling zero, here index 9, and pairs with
// SetCh2TrigZeroFall.
WORD CSettingArchive::GetTriggerCalCh2() const { return TrigCalWord(1, 3); }
void CSettingArchive::SetCh2TrigZeroFall(WORD word) { TrigCalWord(1, 3) = word; }
WORD CSettingArchive::GetCh2TrigPosFall() const { return TrigCalWord(1, 4); }
void CSettingArchive::SetCh2TrigPosFall(WORD word) { TrigCalWord(1, 4) = word; }
WORD CSettingArchive::GetCh2TrigNegFall() const { return TrigCalWord(1, 5); }
// Touches index 1 * 6 + 5 = 11, the last word of the set.
void CSettingArchive::SetCh2TrigNegFall(WORD word) { TrigCalWord(1, 5) = word; }

// Kind 0 zero, 1 gain (sub-kind 0 fine, 2 DC, other coarse), 6/7/8 trigger zero,
// positive, negative, 9 the single 2 GS/s word; other kinds the offset and other steps.
template <typename Self>
auto* CSettingArchive::CalCompWord(Self& self, int kind, int interleaved, int channel, int subKind) {
  // Returns before any table is chosen, so interleaving, channel and sub-kind have no effect on
  // this kind.
  if (kind == 9) return &self.m_nCalComp2GS;
  // This first assignment gives the pointer its type, a table of two by two words that is const
  // when the record is const. That lets one template serve both the setter and the const getter.
  // The switch then points it at the table wanted.
  auto* words = &self.m_nCalCompOther;
  switch (kind) {
    case 0: words = &self.m_nCalCompZero; break;
    case 1:
      // Sub-kind 0 takes the fine gain and 2 the DC gain; any other number, 1 as well as 3, ends
      // at the coarse gain.
      words = subKind == 0   ? &self.m_nCalCompFineGain
              : subKind == 2 ? &self.m_nCalCompDcGain
                             : &self.m_nCalCompCoarseGain;
      break;
    case 6: words = &self.m_nCalCompTrigZero; break;
    case 7: words = &self.m_nCalCompTrigPos; break;
    case 8: words = &self.m_nCalCompTrigNeg; break;
    // All kinds not named above share these two tables. Kinds 2 and 3 with sub-kind 0 therefore
    // reach the same word, and storing one overwrites the other.
    default: words = subKind == 0 ? &self.m_nCalCompOther : &self.m_nCalCompOtherSub; break;
  }
  // The comparisons turn any nonzero number into index 1, so the index stays within the table
  // whatever is passed. Kind 7 with interleaving 1 and channel 0 gives word [1][0] of the positive
  // trigger table, at record offset 3120 + 8 = 3128.
  return &(*words)[interleaved != 0][channel != 0];
}

// Goes through the same lookup as GetCalComp, so a value stored here is read back there with the
// same four arguments. Unlike the trigger words above, the caller names the interleaving state and
// it is not taken from the record.
void CSettingArchive::SetCalComp(int kind, int interleaved, int channel, int subKind, int32_t value) {
  *CalCompWord(*this, kind, interleaved, channel, subKind) = value;
}

int32_t CSettingArchive::GetCalComp(int kind, int interleaved, int channel, int subKind) const {
  // The result is settled here; all that follows only decides what is written to the debug output.
  const int32_t word = *CalCompWord(*this, kind, interleaved, channel, subKind);
  const char* label = nullptr;
  // Gives the label for the common trace line below. Kinds that have no label must return from
  // inside the switch, since the line prints the label as a string.
  switch (kind) {
    case 1:
      platform::DebugPrintf(">>>>>CALCOMP_MODE_GAIN \r\n");
      label = subKind == 0 ? "CALCOMP_FINE" : subKind == 2 ? "CALCOMP_DC" : "COARSE";
      break;
    case 6: label = "Trig Zero"; break;
    // Prints a line of its own that adds the interleaving word of channel 0, whichever word was
    // asked for, and so returns before the common line.
    case 7:
      platform::DebugPrintf(">>>>>GET Trig Pos : dIntermode %d Channel %d bReturnCalcomp %d, %d\r\n", interleaved,
                            channel, word, m_nCalCompTrigPos[1][0]);
      return word;
    case 8: label = "Trig Neg"; break;
    // Kind 0, kind 9 and the kinds that share the remaining tables return without a trace.
    default: return word;
  }
  platform::DebugPrintf(">>>>>GET %s : dIntermode %d Channel %d bReturnCalcomp %d\r\n", label, interleaved, channel,
                        word);
  return word;
}

// ===== Notice time stamps =====

int32_t CSettingArchive::MakeTimeStamp(SystemTime time) {
  // Counts seconds with every month taken as 31 days and without the year, so stamps have an order
  // within one year only. 5 March 14:30:20 gives 3 * 31 + 5 = 98 days, and 98 * 86400 + 52220 =
  // 8519420. With month and day counted from 1 the result is at least 2764800, so 0 is free to
  // mean that no notice is set, and the largest stamp fits well within 32 bits.
  return (((time.wMonth * 31 + time.wDay) * 24 + time.wHour) * 60 + time.wMinute) * 60 + time.wSecond;
}

// Takes the stamp apart with the same 31-day months. The stamp 8519420 gives month 3, since 3 *
// 2678400 = 8035200; the remaining 484220 seconds hold 5 whole days.
void CSettingArchive::SplitTimeStamp(SystemTime& time, int32_t stamp) {
  constexpr int32_t kMonth = 31 * 86400;
  const int32_t month = stamp / kMonth;
  // The stamp carries no year, so the field is set to 0 and the caller must not take it for a
  // date.
  time.wYear = 0;
  time.wMonth = static_cast<WORD>(month);
  time.wDay = static_cast<WORD>((stamp - month * kMonth) / 86400);
  // Each step removes the whole larger units from the full stamp and divides the rest. For 8519420
  // the rest after 98 days is 52220, which is hour 14; the rest after whole hours is 1820, minute
  // 30; the rest after whole minutes is second 20.
  time.wHour = static_cast<WORD>((stamp - (stamp / 86400) * 86400) / 3600);
  time.wMinute = static_cast<WORD>((stamp - (stamp / 3600) * 3600) / 60);
  time.wSecond = static_cast<WORD>(stamp - (stamp / 60) * 60);
}

// The list names the notices that must give way to the new one. They are cleared before the own
// stamp is written, so the new stamp would survive even if its field were in the list by mistake.
// Fields that are not listed keep their time.
void CSettingArchive::StampNotice(int32_t& own, SystemTime now, std::initializer_list<int32_t*> cleared) {
  for (int32_t* field : cleared) *field = 0;
  own = MakeTimeStamp(now);
}

// Clears nothing, so a trigger level notice can stand beside any other. None of the setters below
// clears it either.
void CSettingArchive::SetTriggerLevelNoticeTime(SystemTime now) { StampNotice(m_nTriggerLevelNoticeTime, now, {}); }

// Leaves the time base, delay value and event stamps alone. The relation to the time base is
// one-sided: SetTimeBaseNoticeTime clears the delay stamp, but a new delay does not clear the time
// base stamp.
void CSettingArchive::SetDelayNoticeTime(SystemTime now) {
  StampNotice(m_nDelayNoticeTime, now,
              {&m_nCh1PositionNoticeTime, &m_nCh2PositionNoticeTime, &m_nZoomNoticeTime, &m_nCh1OffsetNoticeTime,
               &m_nCh2OffsetNoticeTime, &m_nCursorNoticeTime, &m_nHorizontalLimitNoticeTime, &m_nMathNoticeTime,
               &m_nTriggerLimitNoticeTime});
}

// Clears what the delay notice clears and the delay stamp too. The delay value and event stamps
// stay.
void CSettingArchive::SetTimeBaseNoticeTime(SystemTime now) {
  StampNotice(m_nTimeBaseNoticeTime, now,
              {&m_nDelayNoticeTime, &m_nCh1PositionNoticeTime, &m_nCh2PositionNoticeTime, &m_nZoomNoticeTime,
               &m_nCh1OffsetNoticeTime, &m_nCh2OffsetNoticeTime, &m_nCursorNoticeTime, &m_nHorizontalLimitNoticeTime,
               &m_nMathNoticeTime, &m_nTriggerLimitNoticeTime});
}

// Zoom and time base clear each other, so of these two the later one remains. The cursor, delay
// value and event stamps are not in the list and stay.
void CSettingArchive::SetZoomNoticeTime(SystemTime now) {
  StampNotice(m_nZoomNoticeTime, now,
              {&m_nDelayNoticeTime, &m_nCh1PositionNoticeTime, &m_nCh2PositionNoticeTime, &m_nTimeBaseNoticeTime,
               &m_nCh1OffsetNoticeTime, &m_nCh2OffsetNoticeTime, &m_nHorizontalLimitNoticeTime, &m_nMathNoticeTime,
               &m_nTriggerLimitNoticeTime});
}

// Leaves the time base and zoom stamps, and clears the delay value and event stamps that the three
// setters before it keep.
void CSettingArchive::SetCursorNoticeTime(SystemTime now) {
  StampNotice(m_nCursorNoticeTime, now,
              {&m_nDelayNoticeTime, &m_nCh1PositionNoticeTime, &m_nCh2PositionNoticeTime, &m_nCh1OffsetNoticeTime,
               &m_nCh2OffsetNoticeTime, &m_nDelayValueNoticeTime, &m_nHorizontalLimitNoticeTime, &m_nMathNoticeTime,
               &m_nTriggerLimitNoticeTime, &m_nEventNoticeTime});
}

// Has the same effect as the cursor setter with the two roles exchanged: each clears the other,
// and both leave time base and zoom.
void CSettingArchive::SetHorizontalLimitNoticeTime(SystemTime now) {
  StampNotice(m_nHorizontalLimitNoticeTime, now,
              {&m_nDelayNoticeTime, &m_nCh1PositionNoticeTime, &m_nCh2PositionNoticeTime, &m_nCh1OffsetNoticeTime,
               &m_nCh2OffsetNoticeTime, &m_nDelayValueNoticeTime, &m_nCursorNoticeTime, &m_nMathNoticeTime,
               &m_nTriggerLimitNoticeTime, &m_nEventNoticeTime});
}

// The position notices of the two channels exclude each other, so the stamp of channel 2 is in
// this list and that of channel 1 in the next. The time base and zoom stamps stay.
void CSettingArchive::SetCh1PositionNoticeTime(SystemTime now) {
  StampNotice(m_nCh1PositionNoticeTime, now,
              {&m_nDelayNoticeTime, &m_nCh2PositionNoticeTime, &m_nCh1OffsetNoticeTime, &m_nCh2OffsetNoticeTime,
               &m_nDelayValueNoticeTime, &m_nCursorNoticeTime, &m_nHorizontalLimitNoticeTime, &m_nMathNoticeTime,
               &m_nTriggerLimitNoticeTime, &m_nEventNoticeTime});
}

// Mirror of the method above; a notice added to one of the two lists usually has to go into the
// other.
void CSettingArchive::SetCh2PositionNoticeTime(SystemTime now) {
  StampNotice(m_nCh2PositionNoticeTime, now,
              {&m_nDelayNoticeTime, &m_nCh1PositionNoticeTime, &m_nCh1OffsetNoticeTime, &m_nCh2OffsetNoticeTime,
               &m_nDelayValueNoticeTime, &m_nCursorNoticeTime, &m_nHorizontalLimitNoticeTime, &m_nMathNoticeTime,
               &m_nTriggerLimitNoticeTime, &m_nEventNoticeTime});
}

// Clears both channels' position and offset stamps and leaves the time base and zoom stamps.
void CSettingArchive::SetMathNoticeTime(SystemTime now) {
  StampNotice(m_nMathNoticeTime, now,
              {&m_nDelayNoticeTime, &m_nCh1PositionNoticeTime, &m_nCh2PositionNoticeTime, &m_nCh1OffsetNoticeTime,
               &m_nCh2OffsetNoticeTime, &m_nDelayValueNoticeTime, &m_nCursorNoticeTime, &m_nHorizontalLimitNoticeTime,
               &m_nTriggerLimitNoticeTime, &m_nEventNoticeTime});
}

// Unlike the position setters this one also clears the zoom stamp, and it leaves the trigger limit
// stamp as it is. The time base stamp stays too.
void CSettingArchive::SetCh1OffsetNoticeTime(SystemTime now) {
  StampNotice(m_nCh1OffsetNoticeTime, now,
              {&m_nDelayNoticeTime, &m_nCh1PositionNoticeTime, &m_nCh2PositionNoticeTime, &m_nZoomNoticeTime,
               &m_nCh2OffsetNoticeTime, &m_nDelayValueNoticeTime, &m_nCursorNoticeTime, &m_nHorizontalLimitNoticeTime,
               &m_nMathNoticeTime, &m_nEventNoticeTime});
}

// Mirror of the offset setter for channel 1, with the same two exceptions for zoom and trigger
// limit.
void CSettingArchive::SetCh2OffsetNoticeTime(SystemTime now) {
  StampNotice(m_nCh2OffsetNoticeTime, now,
              {&m_nDelayNoticeTime, &m_nCh1PositionNoticeTime, &m_nCh2PositionNoticeTime, &m_nZoomNoticeTime,
               &m_nCh1OffsetNoticeTime, &m_nDelayValueNoticeTime, &m_nCursorNoticeTime, &m_nHorizontalLimitNoticeTime,
               &m_nMathNoticeTime, &m_nEventNoticeTime});
}

// The shortest list: delay, time base, zoom, cursor, horizontal limit and trigger limit stamps
// remain beside an event notice.
void CSettingArchive::SetEventNoticeTime(SystemTime now) {
  StampNotice(m_nEventNoticeTime, now,
              {&m_nCh1PositionNoticeTime, &m_nCh2PositionNoticeTime, &m_nCh1OffsetNoticeTime, &m_nCh2OffsetNoticeTime,
               &m_nDelayValueNoticeTime, &m_nMathNoticeTime});
}

// Resets twelve stamps. Those of the zoom, the trigger level and the input notice are not among
// them and keep their time.
void CSettingArchive::ClearNoticeTimes() {
  for (int32_t* field :
       {&m_nDelayNoticeTime, &m_nCh1PositionNoticeTime, &m_nCh2PositionNoticeTime, &m_nTimeBaseNoticeTime,
        &m_nCh1OffsetNoticeTime, &m_nCh2OffsetNoticeTime, &m_nDelayValueNoticeTime, &m_nCursorNoticeTime,
        &m_nHorizontalLimitNoticeTime, &m_nMathNoticeTime, &m_nTriggerLimitNoticeTime, &m_nEventNoticeTime}) {
    *field = 0;
  }
}

// A smaller reset that does include the zoom stamp. The horizontal limit, cursor and delay value
// stamps stay as they are.
void CSettingArchive::ClearHorizontalNoticeTimes() {
  for (int32_t* field :
       {&m_nDelayNoticeTime, &m_nTimeBaseNoticeTime, &m_nZoomNoticeTime, &m_nMathNoticeTime, &m_nEventNoticeTime}) {
    *field = 0;
  }
}

// ===== Measurement slots and windows =====

void CSettingArchive::SetMeasureSlot(int slot, int16_t kind, int16_t param, int16_t flags) {
  // A slot number out of range is ignored without a report, so nothing is stored. The getters
  // below treat such a number differently and read slot 0.
  if (slot < 0 || slot > 3) return;
  m_nMeasureSlotKind[slot] = kind;
  m_nMeasureSlotParam[slot] = param;
  m_nMeasureSlotFlags[slot] = flags;
}

// Kind 3 is what marks a cleared slot. Parameters and flags keep their old values, so they mean
// something only after the kind has been looked at.
void CSettingArchive::ClearMeasureSlots() { std::fill(std::begin(m_nMeasureSlotKind), std::end(m_nMeasureSlotKind), 3); }

// An index outside 0 to 3 reads slot 0, so the result does not show that the number was wrong.
int16_t CSettingArchive::GetMeasureSlotKind(int slot) const { return m_nMeasureSlotKind[slot >= 0 && slot <= 3 ? slot : 0]; }
int16_t CSettingArchive::GetMeasureSlotParam(int slot) const { return m_nMeasureSlotParam[slot >= 0 && slot <= 3 ? slot : 0]; }
int16_t CSettingArchive::GetMeasureSlotFlags(int slot) const { return m_nMeasureSlotFlags[slot >= 0 && slot <= 3 ? slot : 0]; }

// Each bound is limited to 0 to 12000 on its own and is not compared with its partner. The setters
// can be called in either order, but a start behind the end is stored as given.
void CSettingArchive::SetMeasureWindowStart(int value) { m_nMeasureWindowStart = ClampToRecord(value); }
void CSettingArchive::SetMeasureWindowEnd(int value) { m_nMeasureWindowEnd = ClampToRecord(value); }
void CSettingArchive::SetZoomMeasureWindowStart(int value) { m_nZoomMeasureWindowStart = ClampToRecord(value); }
void CSettingArchive::SetZoomMeasureWindowEnd(int value) { m_nZoomMeasureWindowEnd = ClampToRecord(value); }

// ===== Model and small state =====

void CSettingArchive::SetModel(int modelCode) {
  // Indexed by the model code, so the table needs one line for each code that passes the range
  // test below. Each line takes the code as its single argument.
  static constexpr const char* kModelLines[] = {
      "\r\n>>>>> MODEL[%d] S/s:2GS/s Memory Depth:2M\r\n",
      "\r\n>>>>> MODEL[%d] S/s:1GS/s Memory Depth:120K\r\n",
      "\r\n>>>>> MODEL[%d] S/s:1GS/s Memory Depth:120KM\r\n",
  };
  // An unknown code gets the same flag as code 0 and a trace line that says DEFAULT.
  if (modelCode < 0 || modelCode > 2) {
    m_nModelFlag = 1;
    platform::DebugPrintf("\r\n>>>>> MODEL[DEFAULT] S/s:2GS/s Memory Depth:2M\r\n");
    return;
  }
  // Code 0 gives flag 1; codes 1 and 2 both give 0 and cannot be told apart afterwards by the
  // flag. The flag moves the limit in IsInterleavingMode, so a change of model can also change
  // which trigger calibration words are in use.
  m_nModelFlag = modelCode == 0 ? 1 : 0;
  platform::DebugPrintf(kModelLines[modelCode], modelCode);
}

// Key and page go back to 0, so help begins in the same place each time and not where the last
// session ended. Only the record changes here. The mode lasts until the flag is cleared, which
// SaveEnv also does.
void CSettingArchive::StartHelpMode() {
  m_bHelpMode = 1;
  m_nHelpKey = 0;
  m_nHelpPage = 0;
}

void CSettingArchive::SetMeasureSource(int source) {
  // Stored before the dialog is updated, so the new source is already in the record while
  // UpdateControls runs.
  m_nMeasureSource = static_cast<int16_t>(source);
  // The argument is 1 only for source 2 while the math mode is 2, and 0 for all other pairs. The
  // measurement popup must exist by now, because the pointer is used without a test.
  GetPopupManager().m_pMeasurement->UpdateControls(source == 2 && m_nMathMode == 2 ? 1 : 0);
}

// Only the value 1 switches it on; 2 or -1 is stored as 0, so the field holds nothing but 0 and 1.
void CSettingArchive::SetAntiAliasing(int value) { m_bAntiAliasing = value == 1 ? 1 : 0; }

bool CSettingArchive::IsDelayPartsZero() const {
  // Looks at the five split parts and not at m_dDelay, so the answer is right for the current
  // delay only if the parts have been brought up to date. A negative part counts as not zero.
  return m_nDelayPartS == 0 && m_nDelayPartMs == 0 && m_nDelayPartUs == 0 && m_nDelayPartNs == 0 &&
         m_nDelayPartPs == 0;
}

int32_t CSettingArchive::GetChannelTriggerLevel(int channel) const {
  const CChannel* record = ChannelRecord(channel);
  if (!record) {
    // An unknown channel is logged and read as level 0. That can also be a real level, so the
    // caller cannot tell the two apart by the result.
    LOG_EXCEPTION("CSettingArchive::GetChannelTriggerLevel");
    return 0;
  }
  return record->m_nTriggerLevel;
}

void CSettingArchive::SetTmsrBit10(int flag) {
  // 0x400 is bit 10, and the other fifteen bits stay as they were: 0x0403 with flag 0 becomes
  // 0x0003. Any nonzero flag sets the bit. The cast is there because the bit operations work on
  // int.
  m_TriggerModeRegister = static_cast<WORD>(flag ? (m_TriggerModeRegister | 0x400) : (m_TriggerModeRegister & ~0x400));
}

// The product is returned while it does not exceed the value; otherwise the result is -1000000000,
// which the caller has to test for. With 100, a factor of 0.5 gives 50 and a factor of 2 gives the
// marker. For negative values it turns round: -100 with 0.5 is -50, which is larger and gives the
// marker.
double CSettingArchive::ScaleIfNotLarger(int value, double factor) {
  const double scaled = value * factor;
  return scaled <= value ? scaled : -1000000000.0;
}

// ===== Clock and number texts =====

std::string CSettingArchive::GetStringYear() const { return platform::Format("%d", m_nClockYear); }
// Numbers are printed without leading zeros, so minute 5 becomes "5" and a caller that builds a
// time has to pad it.
std::string CSettingArchive::GetStringDay() const { return platform::Format("%d", m_nClockDay); }
std::string CSettingArchive::GetStringHour() const { return platform::Format("%d", m_nClockHour); }
std::string CSettingArchive::GetStringMinute() const { return platform::Format("%d", m_nClockMinute); }

std::string CSettingArchive::GetStringMonth() const {
  // Before the clock fields are filled, the month may be 0; any month outside 1 to 12 gives an
  // empty text and no lookup.
  if (m_nClockMonth < 1 || m_nClockMonth > 12) return {};
  std::string text;
  // The month names are texts 5001 to 5012 of the menu manager, so January is 5001. The local
  // string is only the buffer for the lookup, and the result is returned by value.
  return GetMenuManager().LoadStringFormat(text, 5000 + m_nClockMonth);
}

std::string CSettingArchive::GetMonthAbbreviation() const {
  // Fixed texts, unlike GetStringMonth, which asks the menu manager for its text.
  static constexpr const char* kMonths[12] = {"JAN", "FEB", "MAC", "APR", "MAY", "JUN",
                                              "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  if (m_nClockMonth < 1 || m_nClockMonth > 12) return {};
  // The table starts at 0 and the month at 1. The test above must stay in front of this line,
  // since month 0 would read ahead of the table.
  return kMonths[m_nClockMonth - 1];
}

std::string CSettingArchive::GetStringNone() const {
  std::string text;
  // The word comes from the menu manager as well, under text number 2120.
  return GetMenuManager().LoadStringFormat(text, 2120);
}

// The magnitude steps by 1000 until it lies in 1..1000, no further than E+9 and E-12.
int CSettingArchive::FormatEngFloat(char* buffer, size_t size, float value) {
  // Both tables run from E-12 to E+9 in steps of three, one entry for each group from -4 to 3. The
  // sign is part of the format, so the number passed in is the magnitude.
  static constexpr const char* kPositive[8] = {"+%.3fE-12", "+%.3fE-9", "+%.3fE-6", "+%.3fE-3",
                                               "+%.3fE+0",  "+%.3fE+3", "+%.3fE+6", "+%.3fE+9"};
  static constexpr const char* kNegative[8] = {"-%.3fE-12", "-%.3fE-9", "-%.3fE-6", "-%.3fE-3",
                                               "-%.3fE+0",  "-%.3fE+3", "-%.3fE+6", "-%.3fE+9"};
  const bool negative = value < 0;
  // The magnitude makes one loop do for both signs. A zero, even a negative one, counts as
  // positive because it is not below 0.
  float magnitude = negative ? -value : value;
  int group = 0;
  // Scales in one direction only, since a value brought up from below 1 ends below 1000. 0.0025
  // takes one step to 2.5 with group -1, and 47000 one step to 47 with group 1. The group limits
  // end the loop for zero, which no step would ever bring up to 1, and for values of 1e12 and
  // more, which keep a larger number before E+9.
  while ((magnitude < 1 || magnitude >= 1000) && group != 3 && group != -4) {
    if (magnitude < 1) {
      magnitude = static_cast<float>(magnitude * 1000.0);
      --group;
    } else {
      magnitude = static_cast<float>(magnitude * 0.001);
      ++group;
    }
  }
  // After four steps the magnitude has been multiplied by 1e12, so this test catches zero and
  // values below about 1e-27 and prints them without an exponent. Slightly larger ones still go
  // through the table and may show as 0.000E-12.
  if (group == -4 && magnitude < 1e-15f) return std::snprintf(buffer, size, "%s", negative ? "-0" : "+0");
  // Adding 4 turns group -4 to 3 into index 0 to 7: 0.0025 has group -1, index 3, and prints as
  // +2.500E-3. As with snprintf in general, the result is the length the full text needs, so a
  // value of size or more means that the buffer holds a shortened text.
  return std::snprintf(buffer, size, (negative ? kNegative : kPositive)[group + 4], static_cast<double>(magnitude));
}
