/*
 * Holds the instrument's menu as a constant table in which a row ties a key position on a page to
 * the function that builds the key, together with its caption or literal text, option list,
 * default, and the page it opens or goes back to. The table itself builds no keys: a caller reads
 * the rows through MenuTreeRows and calls `create`, passing the button bar that just the sub-menu
 * keys take. Option lists are separate arrays, so several keys can carry one list. Rows with
 * `sharedWith` have no `create` and name another page that has a key at the same position.
 */
#include "menu/MenuTree.h"

#include "menu/ButtonAction.h"

namespace {

using P = MenuPage;

// Gives the key classes factories of one common function type, so a row can hold its choice of
// class as a plain function address in `create`. The parameter is unnamed because this general
// form has no use for the bar; it stays in the signature so that callers can treat these factories
// and the one for CSubMenuButton alike. Key needs a default constructor and a pointer that
// converts to CScopeButton*, or the row that names it fails to compile.
template <class Key>
CScopeButton* Make(CScopeButton**) {
  // Each call makes a new object and hands out the raw pointer, so the caller has to take
  // ownership. Two rows that name the same class yield two objects: CMeterFunction is made for
  // Meter with caption 1170 and again for DmmLogging with caption 1385. No row data reaches the
  // constructor, so whatever sets such keys apart has to be applied afterwards. The two
  // CDebugCalInterZero rows, for instance, share this one factory and differ in page, text and
  // `channel`, which is 0 for Ch1 and 1 for Ch2.
  return new Key;
}

// Has to stand before the table: the first use of Make<CSubMenuButton> there would otherwise
// instantiate the general form, and specializing after that is ill-formed. The match is on the
// exact type, so a class derived from CSubMenuButton would still get the general form and no bar.
// Having `opens` in a row does not select this version either: CSelfCalCancel opens a page, yet is
// built by the general form.
template <>
CScopeButton* Make<CSubMenuButton>(CScopeButton** bar) {
  // The one place where the bar reaches a key while it is being created. The pointer is passed on
  // unchecked, so a caller that loops over rows of mixed kinds has to supply a bar that suits this
  // constructor, even though the other factories ignore it. Ownership of the result goes to the
  // caller, as with the general form.
  return new CSubMenuButton(bar);
}

// Option lists, by the first key that carries them.
constexpr uint16_t kProbeCalCHOptions[] = {1225, 1226, 1281};
// The lists have static storage, so a row can refer to one for as long as the program runs. They
// range from one entry to thirty, so a reader must go by the size of the list at hand. This one
// belongs to the last key of the Channel page. The key before it carries the list above, whose
// three ids also begin the longer list on Ch1Probe.
constexpr uint16_t kChProbeCalOptions[] = {1012, 1338, 1375};
// The higher id comes first, so index 0 is 1003 and index 1 is 1002. Sorting the entries would
// swap the two choices for any code that works by index. The Ch2 counterpart keeps the same order,
// 1286 before 1285, so an index means the same place in both lists.
constexpr uint16_t kCh1OnOffOptions[] = {1003, 1002};
// The row that carries this list sets `defaultOption` to 1007, which is an id and not an index;
// here it is the second entry. The same rule holds wherever a row sets a default: the id occurs in
// that row's own list, and it is not the first entry. Nothing in the table enforces this at
// compile time, so removing or renumbering an entry means checking the default as well.
constexpr uint16_t kCh1CouplingOptions[] = {1006, 1007};
// The two channels use separate ids for this choice, so an id tells which channel it belongs to:
// 1484 occurs just in this list and 1486 just in the Ch2 one. Merging the lists would lose that
// distinction.
constexpr uint16_t kCh1ProbeUnitOptions[] = {1484, 1485};
// The first three entries are the ids of kProbeCalCHOptions in the same order, so indexes 0 to 2
// agree between the two keys, while indexes 3 to 6 exist just here. An index taken from this list
// can therefore run past the end of the shorter one: index 4 is 1490 here and out of range there.
constexpr uint16_t kCh1ProbeOptions[] = {1225, 1226, 1281, 1489, 1490, 1491, 1492};
// Descending like the on/off list, so index 0 holds 1015. The key sits on Ch1Options, reached from
// position 4 of Ch1, and that page's own position 4 leads back to Ch1.
constexpr uint16_t kCh1InvertOptions[] = {1015, 1014};
// Ascending, unlike the invert list of the key beside it, so no single rule turns an id into an
// index across the page: here 1017 is index 0, while there the lowest id is index 1.
constexpr uint16_t kCh1BandwidthOptions[] = {1017, 1018, 1019};
// Same size and order as the Ch1 list with each id 283 higher, for example 1003 and 1286 at index
// 0. That distance is not the same for the other pairs of channel lists, so it cannot be used to
// get from one channel's ids to the other's.
constexpr uint16_t kCh2OnOffOptions[] = {1286, 1285};
// The default in this row is 1290, at index 1, which is the place 1007 has in the Ch1 list. A
// change to the default of one channel needs the matching edit in the other row, as the two rows
// are independent.
constexpr uint16_t kCh2CouplingOptions[] = {1289, 1290};
// Goes to position 0 of Ch2Probe, as the Ch1 list does on Ch1Probe. The pages for the two channels
// mirror each other position by position, which lets an index or a position be compared between
// them, but not an id.
constexpr uint16_t kCh2ProbeUnitOptions[] = {1486, 1487};
// Seven entries that line up by index with the Ch1 probe list, but not by a fixed distance between
// ids: at index 0 the ids are 1225 and 1293, 68 apart; at index 2 they are 1281 and 1295, 14
// apart; at index 3 they are 1489 and 1493, 4 apart. Moving between channels has to go through the
// index. An entry added to one list belongs at the same index in the other if that match is to
// hold.
constexpr uint16_t kCh2ProbeOptions[] = {1293, 1294, 1295, 1493, 1494, 1495, 1496};
// Index 0 is the higher id here too, 1304, in step with 1015 in the Ch1 list.
constexpr uint16_t kCh2InvertOptions[] = {1304, 1303};
// Matches the Ch1 bandwidth list index by index, with 1306 standing where 1017 stands. The
// distance is 289 here and 283 for the coupling lists, one more case where the index is the common
// ground and the id is not.
constexpr uint16_t kCh2BandwidthOptions[] = {1306, 1307, 1308};
// This list and the two after it serve positions 1, 2 and 3 of Autoscale. Captions and options
// share one run of ids, 1475 to 1483, with each caption directly below its own options: caption
// 1475 heads 1476 and 1477, then 1478 is the next caption. An extra option would not fit into the
// run, so its id would have to come from elsewhere, as happens in several later lists.
constexpr uint16_t kAutoScaleModeOptions[] = {1476, 1477};
// The row's caption is 1478, the id just below the first entry. Captions and options draw on the
// same numbers, so an id by itself does not say which of the two roles it has.
constexpr uint16_t kAutoScaleChannelsOptions[] = {1479, 1480};
// Carried by position 3, the last Autoscale key that has options; positions 0 and 4 act without a
// list.
constexpr uint16_t kAutoScaleAcqModeOptions[] = {1482, 1483};
// Thirteen ids without a gap, so index n holds 1309 + n: index 4 is 1313 and the last index, 12,
// is 1321. An entry put in the middle would end that relation for those after it. This is the only
// list on the Acquire page, as its keys at positions 0, 1 and 2 have a caption and no options.
constexpr uint16_t kAcquireAVGOptions[] = {1309, 1310, 1311, 1312, 1313, 1314, 1315, 1316, 1317, 1318, 1319, 1320, 1321};
// The fourth id, 2130, lies far from the run that starts at 1027, so subtracting 1027 gives the
// index for the first three entries alone. For 2130 the index is 3 and has to be found by
// searching the list.
constexpr uint16_t kMeasureSourceOptions[] = {1027, 1028, 1029, 2130};
// Carried by two keys, the selecting one at position 1 and the adding one at position 2, so an
// edit here changes both. Its thirty entries equal kShortNameIds in number, which keeps an index
// valid for one table within range of the other. Ids do not give the index by subtraction: 1407
// and 1408 stand at indexes 5 and 6, so 1036 is at index 7 although it is just 5 above the first
// id. Any change in length or order should be weighed against that other table.
constexpr uint16_t kMeasureSelectOptions[] = {1031, 1032, 1033, 1034, 1035, 1407, 1408, 1036, 1037, 1038, 1039, 1040, 1041, 1042, 1043, 1044, 1045, 1046, 1047, 1048, 1049, 1050, 1051, 1052, 1053, 1054, 2031, 2032, 2033, 2034};
// The row with this list has neither a caption nor a literal, unlike the other Measure keys, so
// the table supplies no text for the key itself beyond its options. The entries come from two
// distant ranges, with the higher id first.
constexpr uint16_t kMeasureSettingKeyOptions[] = {2035, 1393};
// First of three lists on MeasurePower. No row has `opens` set to that page, so the table
// describes how to leave it, through position 4 back to Measure, but not how it is entered. The
// page does have a kPageKey row, which the pages named by an `opens` do not.
constexpr uint16_t kMeasurePowerVoltAmpOptions[] = {1500, 1501};
// Three choices where the key before it has two, so an index from one key must not be used on the
// other without a range check.
constexpr uint16_t kMeasurePowerVoltProbeOptions[] = {1503, 1504, 1505};
// Stands at position 2; position 3 of MeasurePower has no row, and position 4 is the way back. A
// gap in the positions is normal in this table, so code that walks a page cannot assume five rows.
constexpr uint16_t kMeasureSensitivityOptions[] = {1509, 1510, 1511};
// Used by two rows of MeasureSources, for CMeasureSource1 and CMeasureSource2, whose captions are
// 1391 and 1392. Since both carry the same ids, an id such as 1389 does not tell which of the two
// keys it was picked on. The list on the Measure page's own source key is a different one, with
// four entries.
constexpr uint16_t kMeasureSource1Options[] = {1388, 1389, 1390};
// Index 0 is the higher id, 1059. This order and that of the next list are the reverse of the
// persistence list on the same page, so the three two-way choices cannot be read with one rule
// such as "lower id first".
constexpr uint16_t kVectorOnOffOptions[] = {1059, 1058};
// Reversed in the same way, with 1062 at index 0.
constexpr uint16_t kDisplaySincOptions[] = {1062, 1061};
// Ascending, with 1064 at index 0. Position 3 of Display has no row, so the clearing key follows
// at position 4.
constexpr uint16_t kDisplayPersistenceOptions[] = {1064, 1065};
// Despite the name, the row that carries this list is on the Cursor page, at position 0, and not
// on Display. Just the first three ids are consecutive; 2120, 2135 and 2176 follow at indexes 3 to
// 5 and can be found only by looking them up.
constexpr uint16_t kDisplayCursorOptions[] = {1068, 1069, 1070, 2120, 2135, 2176};
// The remaining three Cursor keys, at positions 2 to 4, have captions and no lists, so this is the
// last choice by option on that page.
constexpr uint16_t kCursorModeOptions[] = {2000, 2001};
// Goes to position 3 of Analyzer. Position 2 before it is taken by CAnalyzerHiddenKey, which has
// no caption, literal or options in its row but still occupies the position, so the keys after it
// do not move up.
constexpr uint16_t kAnalyzerShowChannelOptions[] = {1551, 1552, 1553, 1554};
// Ten entries from three runs, and not in numeric order: 1182 and 1183 at indexes 6 and 7 come
// before 1174 and 1175 at 8 and 9. Those four ids fall among or beside the ones in
// kMeterFunctionOptions but do not occur in it, so a test by id range would mix the two lists up.
constexpr uint16_t kMathOperationOptions[] = {1080, 1081, 1082, 1083, 1084, 1085, 1182, 1183, 1174, 1175};
// Eight consecutive ids, so index n holds 1090 + n, up to 1097 at index 7. The caption of the key,
// 1089, is the number just before them.
constexpr uint16_t kFFTSourceOptions[] = {1090, 1091, 1092, 1093, 1094, 1095, 1096, 1097};
// Five entries, on the same page as the source list but in a separate range of ids. Position 4 of
// both FFT and Math goes back to Analyzer, whose positions 0 and 1 open them.
constexpr uint16_t kFFTWindowOptions[] = {1324, 1325, 1326, 1327, 1328};
// The default set in the row is 1156, the middle entry. A reader that fell back to index 0 in
// place of the default would get 1155.
constexpr uint16_t kTriggerModeOptions[] = {1155, 1156, 1157};
// Last key on TriggerSettings; position 4 of that page has no row.
constexpr uint16_t kNoiseRejectionOptions[] = {2232, 2233};
// Appears in one row, at position 0 of TriggerEdge. The pages TriggerGlitch, TriggerTV,
// TriggerNthEdge, TriggerCAN and TriggerLIN have a `sharedWith` row at position 0 that names
// TriggerEdge and nothing else, so an edit here reaches six pages at once. The three later ids
// were not taken from the first run: 2002 is at index 3, ahead of 1428 and 1433, so neither
// sorting nor subtraction gives the right index.
constexpr uint16_t kTriggerTypeOptions[] = {1103, 1104, 1105, 2002, 1428, 1433};
// The other trigger pages have source lists of their own, with other ids and in some cases another
// length, so an index of 2 is valid here but out of range for the TV and Nth-edge lists.
constexpr uint16_t kEdgeSourceOptions[] = {1107, 1108, 1109};
// The row's default is 1112, at index 1. The glitch page has a coupling list of the same length
// whose default is also its second entry, but with its own ids.
constexpr uint16_t kEdgeCouplingOptions[] = {1111, 1112, 1113, 1114};
// Four choices, against two in kNthEdgeSlopeOptions. The key after this one, CEdgeTriggerLevel at
// position 4, is the one row in the table that sets `levelUnits`; the level keys of the other
// trigger pages leave it at its default.
constexpr uint16_t kEdgeSlopeOptions[] = {1116, 1117, 1118, 1119};
// Same length as the edge source list, with ids 15 higher at each index: 1107 and 1122 at index 0,
// 1109 and 1124 at index 2. The keys are of different classes and carry separate lists.
constexpr uint16_t kGlitchSourceOptions[] = {1122, 1123, 1124};
// Two entries at position 2, where TriggerEdge has its coupling key. Apart from position 0, which
// is shared, a position means something different on each trigger page.
constexpr uint16_t kGlitchPolarityOptions[] = {1126, 1127};
// Sits on GlitchMore, which TriggerGlitch opens from position 4 because its own five positions are
// all in use. The two keys after it take no options, and position 4 of GlitchMore returns to
// TriggerGlitch.
constexpr uint16_t kGlitchQualifierOptions[] = {1331, 1332, 1333, 1334};
// The row sets 1132 as default, index 1, matching 1112 in the edge list. The two defaults are
// independent values, so keeping them in step means editing both rows.
constexpr uint16_t kGlitchCouplingOptions[] = {1131, 1132, 1133, 1134};
// Two sources where the edge and glitch lists have three.
constexpr uint16_t kTVSourceOptions[] = {1139, 1140};
// 1144 comes before 1143, so the first three ids are not in numeric order, and 2116 follows at
// index 3. Reading an index as an offset from 1142 would give 1143 for index 1, where the list has
// 1144.
constexpr uint16_t kTVStandardOptions[] = {1142, 1144, 1143, 2116, 2117, 2118, 2119};
// Nine entries in which 2122 is placed at index 5, ahead of 1152 at index 6, and 2123 and 2124 end
// the list. The order is by place and not by number, so a new entry goes where it should appear
// and not simply at the end of its range.
constexpr uint16_t kTVModeOptions[] = {1147, 1148, 1149, 1150, 1151, 2122, 1152, 2123, 2124};
// At position 1 of TriggerNthEdge, with ids close to its caption, 2003.
constexpr uint16_t kNthEdgeSourceOptions[] = {2004, 2005};
// Ids 2007 and 2008 are separate from the edge slope ids, so a slope picked here cannot be
// compared by id with one picked on TriggerEdge. Position 4 of this page opens NthEdgeMore for its
// remaining keys.
constexpr uint16_t kNthEdgeSlopeOptions[] = {2007, 2008};
// Has the same shape as the LIN source list: two consecutive ids and a third from elsewhere, here
// 2172 and there 1464.
constexpr uint16_t kCANSourceOptions[] = {1429, 1430, 2172};
// The run 2157 to 2161 is rotated: 2159 and 2160 come first, then 2157 and 2158, then 2161. The
// lowest id is thus at index 2, and sorting would move four of the five entries.
constexpr uint16_t kCANSignalOptions[] = {2159, 2160, 2157, 2158, 2161};
// Twelve consecutive ids, so index n holds 2136 + n, with 2147 at index 11. The sample point list
// takes up at the very next number, so there is no spare id between them for a thirteenth entry.
constexpr uint16_t kCANBaudOptions[] = {2136, 2137, 2138, 2139, 2140, 2141, 2142, 2143, 2144, 2145, 2146, 2147};
// Continues directly from the baud ids, with 2148 at index 0. A range check on ids has to put the
// border between 2147 and 2148 to tell the two keys apart.
constexpr uint16_t kCANSamplePointOptions[] = {2148, 2149, 2150, 2151, 2152, 2153, 2154};
// Ids 1461 and 1470 have others between them that belong to different keys, such as the captions
// 1463 and 1465 of the CAN and LIN level keys. Treating the pair as a range would catch those too.
constexpr uint16_t kCANStandardOptions[] = {1461, 1470};
// A list of one, so index 0 is the only valid index and stepping through the choices has to cope
// with arriving back at the same entry. The key is still given a list and not left without one,
// which sets it apart from keys that have a caption alone.
constexpr uint16_t kCANTriggerOptions[] = {1472};
// The third entry, 1464, is outside the run begun by 1435, as with the CAN list.
constexpr uint16_t kLINSourceOptions[] = {1435, 1436, 1464};
// Two descending runs are interleaved: 1449, 1448 and 1447 stand at the even indexes, and 13, 12
// and 11 at the odd ones. Sorting, or dropping the small numbers as out of range, would break that
// alternation. The list has six entries as stored, so index 1 is 13 and index 2 is 1448.
constexpr uint16_t kLINSyncBreakOptions[] = {1449, 13, 1448, 12, 1447, 11};
// Six entries against twelve for CAN, at the same position of the corresponding page, so an index
// from the CAN baud key may be out of range here.
constexpr uint16_t kLINBaudOptions[] = {1438, 1439, 1440, 1441, 1442, 1443};
// Seven entries, the same number as for CAN, so indexes are interchangeable in range while the ids
// differ: index 0 is 1452 here and 2148 there.
constexpr uint16_t kLINSamplePointOptions[] = {1452, 1453, 1454, 1455, 1456, 1457, 1458};
// Three entries where the CAN key at this position has two; the last, 1459, is not next to the
// others.
constexpr uint16_t kLINStandardOptions[] = {1445, 1446, 1459};
// One entry, like its CAN counterpart, so the current choice and the next one coincide. LINMore
// uses all five positions, with the last one returning to TriggerLIN.
constexpr uint16_t kLINTriggerOptions[] = {1474};
// Carried by position 3 of Horizontal. The three keys before it have captions and no lists.
constexpr uint16_t kMainDelayTimerefOptions[] = {1163, 1164, 1165};
// The ids follow directly on the row's caption, 1166, which itself follows the last id of the list
// above.
constexpr uint16_t kMainDelayModeOptions[] = {1167, 1168};
// Carried by two rows: position 0 of Meter, with caption 1170, and position 0 of DmmLogging, with
// caption 1385. Both set 1171 as default, which is index 1 because 1172 is placed first; the
// lowest id is not the first entry. The rows are separate keys and not a `sharedWith` pair, so a
// new default has to be entered twice, while a new option added here reaches both.
constexpr uint16_t kMeterFunctionOptions[] = {1172, 1171, 1173, 1176, 1177, 1178, 1179, 1180, 1181, 2234};
// Descending, with 1192 at index 0. The key is at position 2 of Meter; positions 1 and 3 of that
// page have no row of their own.
constexpr uint16_t kMeterRelativeOptions[] = {1192, 1191};
// Used by three rows, on MeterLoggerImage, Save and ScopeLogging, and by DmmLogging through its
// `sharedWith` row at position 1. An entry added here therefore appears for images, saved data and
// both kinds of logging. kRecallStorageOptions holds just the first two of these ids, so indexes 2
// and 3 have no counterpart when recalling.
constexpr uint16_t kMeterAndLoggerStorageOptions[] = {1531, 1539, 1544, 1545};
// The same two ids end kQuickPrintOptions, where 2201 comes first, so each has an index one higher
// there: 1539 is index 0 here and index 1 on the Print page. Both keys use caption 1559, which
// makes the two lists easy to confuse. A choice passed from one key to the other should go by id.
constexpr uint16_t kMeterAndLoggerQuickPrintOptions[] = {1539, 1520};
// First key of SystemSettings, with three consecutive ids that follow its caption, 1216.
constexpr uint16_t kUsbModeOptions[] = {1217, 1218, 1219};
// Ten consecutive ids, so index n holds 1206 + n and the last, 1215, is at index 9. The caption of
// the USB key comes right after, at 1216, which leaves no free number for an eleventh entry in the
// run.
constexpr uint16_t kLanguageOptions[] = {1206, 1207, 1208, 1209, 1210, 1211, 1212, 1213, 1214, 1215};
// Six entries. The key before it in SystemSettings opens DateTime, a page whose five positions are
// all taken by date and time keys, so unlike SystemSettings it has no row with `back`.
constexpr uint16_t kAutoPowerOffOptions[] = {1199, 1200, 1201, 1202, 1203, 1204};
// The default is 1411, the third of eight entries, index 2. This is the one default in the table
// that is not at index 1, so a shortcut such as "take the second entry" would fail here and yield
// 1410.
constexpr uint16_t kBacklightOptions[] = {1409, 1410, 1411, 1412, 1413, 1414, 1415, 1416};
// Last list on DisplaySettings; positions 2 and 3 there are unused and position 4 goes back to
// Utility.
constexpr uint16_t kDisplayModeOptions[] = {1253, 1254, 1255};
// First of four lists on AudioSettings. Captions and options form one run from 1236 to 1249, in
// which each caption is directly followed by its options, so an id found by scanning upward from a
// caption may already be the next key's caption: 1239 follows 1238.
constexpr uint16_t kSoundBuzzerOptions[] = {1237, 1238};
// Three entries under caption 1239, ending at 1242; 1243 is already the caption of the volume key.
constexpr uint16_t kSoundFrequencyOptions[] = {1240, 1241, 1242};
// Same length as the frequency list, but its ids start at 1244, five higher.
constexpr uint16_t kSoundVolumeOptions[] = {1244, 1245, 1246};
// Two entries that end the run at 1249; 1250 is the caption of the Utility key that opens
// DisplaySettings.
constexpr uint16_t kSoundKeyOptions[] = {1248, 1249};
// On Service the caption, 1423, comes after the options and not before them. The same page opens
// SelfCal, where the cancel key opens SelfCalCancel. Both keys of that page go back, but to
// different places: position 3 leaves for Service, while position 4 returns to SelfCal. A `back`
// page is thus not necessarily the page that was opened from.
constexpr uint16_t kAntiAliasingOptions[] = {1421, 1422};
// Six entries, of which the three at indexes 2 to 4 make up kPrintFormatOptions in the same order.
// 2181 comes after 2182 and 2183 in both, and 1557 ends this list from another range. Save fills
// all five positions with its own keys and has no `back` row, and the same is true of Print and
// Recall.
constexpr uint16_t kSaveFormatOptions[] = {2179, 2180, 2182, 2183, 2181, 1557};
// The same two ids serve as captions elsewhere: 2197 and 2198 label positions 3 and 4 of
// ConfirmLoggerYesNo and ConfirmSaveImage. A change to what either id shows would reach those keys
// as well as this choice. The confirmation pages in the table place the accepting key at position
// 3 and the refusing one at position 4.
constexpr uint16_t kSaveInvertOptions[] = {2197, 2198};
// A separate pair of ids from the one on Save, so the invert choices for saving and printing can
// be told apart by id, and a change to the texts of one does not touch the other.
constexpr uint16_t kPrintInvertOptions[] = {2209, 2210};
// Three of the save formats, starting two places later there: 2182 is index 0 here and index 2 in
// kSaveFormatOptions. Both rows have caption 2178, so an index carried over from the Save key
// would select the wrong entry or run off the end; index 4, valid there, is past the end here.
constexpr uint16_t kPrintFormatOptions[] = {2182, 2183, 2181};
// The first entry, 2201, is also the caption of the key at position 0 of the same Print page. That
// key is a plain CScopeButton with no options and no `back`, so its row gives nothing but the
// text.
constexpr uint16_t kQuickPrintOptions[] = {2201, 1539, 1520};
// Three consecutive ids under caption 2213; the next number, 2217, is the caption of the location
// key beside it.
constexpr uint16_t kRecallWhatOptions[] = {2214, 2215, 2216};
// The first two entries of kMeterAndLoggerStorageOptions in the same order, so an index of 0 or 1
// agrees between the two lists. The key also has the same caption, 1542, but a storage choice of
// 1544 or 1545 has no place in this one.
constexpr uint16_t kRecallStorageOptions[] = {1531, 1539};
// Position 3 of ScopeLogging. The two entries are from different places in the id range, with the
// higher first. DmmLogging takes positions 1 and 2 from ScopeLogging through `sharedWith`, but not
// this one.
constexpr uint16_t kLoggerScopeShowOptions[] = {2169, 2127};
// The DmmLogging counterpart of the list above, with its own key class, caption and ids, so
// position 3 is not shared between the two logging pages although the lists have the same length.
constexpr uint16_t kLoggerMeterShowOptions[] = {2171, 2133};
// One of three range lists for keys that belong to Meter but have position kOffPage and so no
// fixed place on it. Their rows agree in page, position and caption 1193, so that page and
// position do not identify one of them, unlike elsewhere in the table; it takes the factory or the
// options to tell them apart. Each list begins with 1194, and the ids after it continue from list
// to list.
constexpr uint16_t kMeterVoltRangeOptions[] = {1194, 2100, 2101, 2102, 2103, 2104};
// One entry longer than the other two range lists, so index 6, which is 2110, is valid here and
// nowhere else among them. After the common first entry, index n holds 2104 + n: index 1 is 2105.
constexpr uint16_t kMeterOhmRangeOptions[] = {1194, 2105, 2106, 2107, 2108, 2109, 2110};
// Starts again with 1194 and then continues at 2111, where the resistance list stopped at 2110.
// Since 1194 is in all three lists, finding it does not reveal which range key it came from,
// whereas an id from 2100 to 2115 belongs to exactly one.
constexpr uint16_t kMeterCapRangeOptions[] = {1194, 2111, 2112, 2113, 2114, 2115};

// Contains each id from 2070 to 2099 exactly once, but in an order of its own: index 0 is 2095 and
// 2070 is at index 17, so the order is the information and must not be sorted. The length is
// written out, which has two effects: a thirty-first value fails to compile, but leaving one out
// compiles and fills the last place with 0. After an edit, count the entries, and compare them
// with kMeasureSelectOptions, which has thirty as well.
constexpr uint16_t kShortNameIds[30] = {2095, 2088, 2089, 2085, 2080, 2081, 2090, 2084, 2091, 2092,
                                        2083, 2082, 2079, 2075, 2078, 2093, 2076, 2070, 2071, 2087,
                                        2072, 2086, 2094, 2077, 2073, 2074, 2096, 2097, 2098, 2099};

// clang-format off
const MenuKeyRow kRows[] = {
    // Channel
    {.page = P::Channel, .position = kPageKey, .create = Make<CSubMenuButton>},
    {.page = P::Channel, .position = 0, .create = Make<CSubMenuButton>, .caption = 1000, .opens = P::Ch1},
    {.page = P::Channel, .position = 1, .create = Make<CSubMenuButton>, .caption = 1020, .opens = P::Ch2},
    {.page = P::Channel, .position = 2, .create = Make<CChannelHiddenKey>},
    {.page = P::Channel, .position = 3, .create = Make<ProbeCalCH>, .caption = 1009, .options = kProbeCalCHOptions},
    {.page = P::Channel, .position = 4, .create = Make<CChProbeCal>, .caption = 1010, .options = kChProbeCalOptions},
    // Ch1
    {.page = P::Ch1, .position = 0, .create = Make<CCh1OnOff>, .caption = 1001, .options = kCh1OnOffOptions},
    {.page = P::Ch1, .position = 1, .create = Make<CCh1Offset>, .caption = 1004},
    {.page = P::Ch1, .position = 2, .create = Make<CCh1Coupling>, .caption = 1005, .options = kCh1CouplingOptions, .defaultOption = 1007},
    {.page = P::Ch1, .position = 3, .create = Make<CSubMenuButton>, .caption = 1008, .opens = P::Ch1Probe},
    {.page = P::Ch1, .position = 4, .create = Make<CSubMenuButton>, .caption = 1283, .opens = P::Ch1Options},
    // Ch1Probe
    {.page = P::Ch1Probe, .position = 0, .create = Make<CCh1ProbeUnit>, .caption = 1386, .options = kCh1ProbeUnitOptions},
    {.page = P::Ch1Probe, .position = 1, .create = Make<CCh1Probe>, .caption = 1009, .options = kCh1ProbeOptions},
    {.page = P::Ch1Probe, .position = 4, .create = Make<CScopeButton>, .caption = 1169, .back = P::Ch1},
    // Ch1Options
    {.page = P::Ch1Options, .position = 0, .create = Make<CCh1Invert>, .caption = 1013, .options = kCh1InvertOptions},
    {.page = P::Ch1Options, .position = 1, .create = Make<CCh1Bandwidth>, .caption = 1016, .options = kCh1BandwidthOptions},
    {.page = P::Ch1Options, .position = 4, .create = Make<CScopeButton>, .caption = 1284, .back = P::Ch1},
    // Ch2
    {.page = P::Ch2, .position = 0, .create = Make<CCh2OnOff>, .caption = 1021, .options = kCh2OnOffOptions},
    {.page = P::Ch2, .position = 1, .create = Make<CCh2Offset>, .caption = 1287},
    {.page = P::Ch2, .position = 2, .create = Make<CCh2Coupling>, .caption = 1288, .options = kCh2CouplingOptions, .defaultOption = 1290},
    {.page = P::Ch2, .position = 3, .create = Make<CSubMenuButton>, .caption = 1291, .opens = P::Ch2Probe},
    {.page = P::Ch2, .position = 4, .create = Make<CSubMenuButton>, .caption = 1301, .opens = P::Ch2Options},
    // Ch2Probe
    {.page = P::Ch2Probe, .position = 0, .create = Make<CCh2ProbeUnit>, .caption = 1387, .options = kCh2ProbeUnitOptions},
    {.page = P::Ch2Probe, .position = 1, .create = Make<CCh2Probe>, .caption = 1292, .options = kCh2ProbeOptions},
    {.page = P::Ch2Probe, .position = 4, .create = Make<CScopeButton>, .caption = 1300, .back = P::Ch2},
    // Ch2Options
    {.page = P::Ch2Options, .position = 0, .create = Make<CCh2Invert>, .caption = 1302, .options = kCh2InvertOptions},
    {.page = P::Ch2Options, .position = 1, .create = Make<CCh2Bandwidth>, .caption = 1305, .options = kCh2BandwidthOptions},
    {.page = P::Ch2Options, .position = 4, .create = Make<CScopeButton>, .caption = 1384, .back = P::Ch2},
    // Autoscale
    {.page = P::Autoscale, .position = kPageKey, .create = Make<CSubMenuButton>},
    {.page = P::Autoscale, .position = 0, .create = Make<CAutoScaleUndo>, .caption = 1022},
    {.page = P::Autoscale, .position = 1, .create = Make<CAutoScaleMode>, .caption = 1475, .options = kAutoScaleModeOptions},
    {.page = P::Autoscale, .position = 2, .create = Make<CAutoScaleChannels>, .caption = 1478, .options = kAutoScaleChannelsOptions},
    {.page = P::Autoscale, .position = 3, .create = Make<CAutoScaleAcqMode>, .caption = 1481, .options = kAutoScaleAcqModeOptions},
    {.page = P::Autoscale, .position = 4, .create = Make<CAutoScaleBack>, .caption = 1339},
    // Acquire
    {.page = P::Acquire, .position = kPageKey, .create = Make<CSubMenuButton>},
    {.page = P::Acquire, .position = 0, .create = Make<CAcquireNormal>, .caption = 2026},
    {.page = P::Acquire, .position = 1, .create = Make<CAcquirePeakDetect>, .caption = 1024},
    {.page = P::Acquire, .position = 2, .create = Make<CAcquireHighRes>, .caption = 2028},
    {.page = P::Acquire, .position = 3, .create = Make<CAcquireAVG>, .caption = 1025, .options = kAcquireAVGOptions},
    // Measure
    {.page = P::Measure, .position = kPageKey, .create = Make<CSubMenuButton>},
    {.page = P::Measure, .position = 0, .create = Make<CMeasureSource>, .caption = 1026, .options = kMeasureSourceOptions},
    {.page = P::Measure, .position = 1, .create = Make<CMeasureSelect>, .caption = 1030, .options = kMeasureSelectOptions},
    {.page = P::Measure, .position = 2, .create = Make<CMeasureAdd>, .caption = 1055, .options = kMeasureSelectOptions},
    {.page = P::Measure, .position = 3, .create = Make<CMeasureSettingKey>, .options = kMeasureSettingKeyOptions},
    {.page = P::Measure, .position = 4, .create = Make<CMeasureClear>, .caption = 1056},
    // MeasurePower
    {.page = P::MeasurePower, .position = kPageKey, .create = Make<CSubMenuButton>},
    {.page = P::MeasurePower, .position = 0, .create = Make<CMeasurePowerVoltAmp>, .caption = 1499, .options = kMeasurePowerVoltAmpOptions},
    {.page = P::MeasurePower, .position = 1, .create = Make<CMeasurePowerVoltProbe>, .caption = 1502, .options = kMeasurePowerVoltProbeOptions},
    {.page = P::MeasurePower, .position = 2, .create = Make<CMeasureSensitivity>, .caption = 1508, .options = kMeasureSensitivityOptions},
    {.page = P::MeasurePower, .position = 4, .create = Make<CScopeButton>, .caption = 1507, .back = P::Measure},
    // MeasureSources
    {.page = P::MeasureSources, .position = kPageKey, .create = Make<CSubMenuButton>},
    {.page = P::MeasureSources, .position = 0, .create = Make<CMeasureSource1>, .caption = 1391, .options = kMeasureSource1Options},
    {.page = P::MeasureSources, .position = 1, .create = Make<CMeasureSource2>, .caption = 1392, .options = kMeasureSource1Options},
    {.page = P::MeasureSources, .position = 4, .create = Make<CScopeButton>, .caption = 1507, .back = P::Measure},
    // Display
    {.page = P::Display, .position = kPageKey, .create = Make<CSubMenuButton>},
    {.page = P::Display, .position = 0, .create = Make<CVectorOnOff>, .caption = 1057, .options = kVectorOnOffOptions},
    {.page = P::Display, .position = 1, .create = Make<CDisplaySinc>, .caption = 1060, .options = kDisplaySincOptions},
    {.page = P::Display, .position = 2, .create = Make<CDisplayPersistence>, .caption = 1063, .options = kDisplayPersistenceOptions},
    {.page = P::Display, .position = 4, .create = Make<CDisplayClear>, .caption = 1066},
    // Cursor
    {.page = P::Cursor, .position = kPageKey, .create = Make<CSubMenuButton>},
    {.page = P::Cursor, .position = 0, .create = Make<CDisplayCursor>, .caption = 1067, .options = kDisplayCursorOptions},
    {.page = P::Cursor, .position = 1, .create = Make<CCursorMode>, .caption = 1071, .options = kCursorModeOptions},
    {.page = P::Cursor, .position = 2, .create = Make<CCursorOffset1>, .caption = 1072},
    {.page = P::Cursor, .position = 3, .create = Make<CCursorOffset2>, .caption = 1074},
    {.page = P::Cursor, .position = 4, .create = Make<CCursorOffset12>, .caption = 1076},
    // Analyzer
    {.page = P::Analyzer, .position = kPageKey, .create = Make<CSubMenuButton>},
    {.page = P::Analyzer, .position = 0, .create = Make<CSubMenuButton>, .caption = 1078, .opens = P::Math},
    {.page = P::Analyzer, .position = 1, .create = Make<CSubMenuButton>, .caption = 1088, .opens = P::FFT},
    {.page = P::Analyzer, .position = 2, .create = Make<CAnalyzerHiddenKey>},
    {.page = P::Analyzer, .position = 3, .create = Make<CAnalyzerShowChannel>, .caption = 1550, .options = kAnalyzerShowChannelOptions},
    {.page = P::Analyzer, .position = 4, .create = Make<CAnalyzerOff>, .caption = 1100},
    // Math
    {.page = P::Math, .position = 0, .create = Make<CMathOperation>, .caption = 1079, .options = kMathOperationOptions},
    {.page = P::Math, .position = 1, .create = Make<CMathScale>, .caption = 1086},
    {.page = P::Math, .position = 2, .create = Make<CMathOffset>, .caption = 1087},
    {.page = P::Math, .position = 4, .create = Make<CScopeButton>, .caption = 1322, .back = P::Analyzer},
    // FFT
    {.page = P::FFT, .position = 0, .create = Make<CFFTSource>, .caption = 1089, .options = kFFTSourceOptions},
    {.page = P::FFT, .position = 1, .create = Make<CFFTScale>, .caption = 1098},
    {.page = P::FFT, .position = 2, .create = Make<CFFTOffset>, .caption = 1099},
    {.page = P::FFT, .position = 3, .create = Make<CFFTWindow>, .caption = 1323, .options = kFFTWindowOptions},
    {.page = P::FFT, .position = 4, .create = Make<CScopeButton>, .caption = 1329, .back = P::Analyzer},
    // TriggerSettings
    {.page = P::TriggerSettings, .position = kPageKey, .create = Make<CSubMenuButton>},
    {.page = P::TriggerSettings, .position = 0, .create = Make<CTriggerSetting>, .caption = 1101},
    {.page = P::TriggerSettings, .position = 1, .create = Make<CTriggerMode>, .caption = 1154, .options = kTriggerModeOptions, .defaultOption = 1156},
    {.page = P::TriggerSettings, .position = 2, .create = Make<CTriggerHoldoff>, .caption = 1158},
    {.page = P::TriggerSettings, .position = 3, .create = Make<CNoiseRejection>, .caption = 2231, .options = kNoiseRejectionOptions},
    // TriggerEdge
    {.page = P::TriggerEdge, .position = kPageKey, .create = Make<CSubMenuButton>},
    {.page = P::TriggerEdge, .position = 0, .create = Make<CTriggerType>, .caption = 1102, .options = kTriggerTypeOptions},
    {.page = P::TriggerEdge, .position = 1, .create = Make<CEdgeSource>, .caption = 1106, .options = kEdgeSourceOptions},
    {.page = P::TriggerEdge, .position = 2, .create = Make<CEdgeCoupling>, .caption = 1110, .options = kEdgeCouplingOptions, .defaultOption = 1112},
    {.page = P::TriggerEdge, .position = 3, .create = Make<CEdgeSlope>, .caption = 1115, .options = kEdgeSlopeOptions},
    {.page = P::TriggerEdge, .position = 4, .create = Make<CEdgeTriggerLevel>, .caption = 1120, .levelUnits = true},
    // TriggerGlitch
    {.page = P::TriggerGlitch, .position = kPageKey, .create = Make<CSubMenuButton>},
    {.page = P::TriggerGlitch, .position = 0, .sharedWith = P::TriggerEdge},
    {.page = P::TriggerGlitch, .position = 1, .create = Make<CGlitchSource>, .caption = 1121, .options = kGlitchSourceOptions},
    {.page = P::TriggerGlitch, .position = 2, .create = Make<CGlitchPolarity>, .caption = 1125, .options = kGlitchPolarityOptions},
    {.page = P::TriggerGlitch, .position = 3, .create = Make<CGlitchTriggerLevel>, .caption = 1128},
    {.page = P::TriggerGlitch, .position = 4, .create = Make<CSubMenuButton>, .caption = 1129, .opens = P::GlitchMore},
    // GlitchMore
    {.page = P::GlitchMore, .position = 0, .create = Make<CGlitchQualifier>, .caption = 1135, .options = kGlitchQualifierOptions},
    {.page = P::GlitchMore, .position = 1, .create = Make<CGlitchQualifierMin>, .caption = 1136},
    {.page = P::GlitchMore, .position = 2, .create = Make<CGlitchQualifierMax>, .caption = 1137},
    {.page = P::GlitchMore, .position = 3, .create = Make<CGlitchCoupling>, .caption = 1130, .options = kGlitchCouplingOptions, .defaultOption = 1132},
    {.page = P::GlitchMore, .position = 4, .create = Make<CScopeButton>, .caption = 1330, .back = P::TriggerGlitch},
    // TriggerTV
    {.page = P::TriggerTV, .position = kPageKey, .create = Make<CSubMenuButton>},
    {.page = P::TriggerTV, .position = 0, .sharedWith = P::TriggerEdge},
    {.page = P::TriggerTV, .position = 1, .create = Make<CTVSource>, .caption = 1138, .options = kTVSourceOptions},
    {.page = P::TriggerTV, .position = 2, .create = Make<CTVStandard>, .caption = 1141, .options = kTVStandardOptions},
    {.page = P::TriggerTV, .position = 3, .create = Make<CTVMode>, .caption = 1146, .options = kTVModeOptions},
    {.page = P::TriggerTV, .position = 4, .create = Make<CTVCustomLine>, .caption = 1153},
    // TriggerNthEdge
    {.page = P::TriggerNthEdge, .position = kPageKey, .create = Make<CSubMenuButton>},
    {.page = P::TriggerNthEdge, .position = 0, .sharedWith = P::TriggerEdge},
    {.page = P::TriggerNthEdge, .position = 1, .create = Make<CNthEdgeSource>, .caption = 2003, .options = kNthEdgeSourceOptions},
    {.page = P::TriggerNthEdge, .position = 2, .create = Make<CNthEdgeSlope>, .caption = 2006, .options = kNthEdgeSlopeOptions},
    {.page = P::TriggerNthEdge, .position = 3, .create = Make<CNthEdgeIdleTime>, .caption = 2009},
    {.page = P::TriggerNthEdge, .position = 4, .create = Make<CSubMenuButton>, .caption = 2173, .opens = P::NthEdgeMore},
    // NthEdgeMore
    {.page = P::NthEdgeMore, .position = 0, .create = Make<CNthEdgeCount>, .caption = 2010},
    {.page = P::NthEdgeMore, .position = 1, .create = Make<CNthEdgeTriggerLevel>, .caption = 2174},
    {.page = P::NthEdgeMore, .position = 4, .create = Make<CScopeButton>, .caption = 2175, .back = P::TriggerNthEdge},
    // TriggerCAN
    {.page = P::TriggerCAN, .position = kPageKey, .create = Make<CSubMenuButton>},
    {.page = P::TriggerCAN, .position = 0, .sharedWith = P::TriggerEdge},
    {.page = P::TriggerCAN, .position = 1, .create = Make<CCANSource>, .caption = 1431, .options = kCANSourceOptions},
    {.page = P::TriggerCAN, .position = 2, .create = Make<CCANSignal>, .caption = 2156, .options = kCANSignalOptions},
    {.page = P::TriggerCAN, .position = 3, .create = Make<CCANTriggerLevel>, .caption = 1463},
    {.page = P::TriggerCAN, .position = 4, .create = Make<CSubMenuButton>, .caption = 1466, .opens = P::CANMore},
    // CANMore
    {.page = P::CANMore, .position = 0, .create = Make<CCANBaud>, .caption = 1432, .options = kCANBaudOptions},
    {.page = P::CANMore, .position = 1, .create = Make<CCANSamplePoint>, .caption = 2155, .options = kCANSamplePointOptions},
    {.page = P::CANMore, .position = 2, .create = Make<CCANStandard>, .caption = 1460, .options = kCANStandardOptions},
    {.page = P::CANMore, .position = 3, .create = Make<CCANTrigger>, .caption = 1471, .options = kCANTriggerOptions},
    {.page = P::CANMore, .position = 4, .create = Make<CScopeButton>, .caption = 1468, .back = P::TriggerCAN},
    // TriggerLIN
    {.page = P::TriggerLIN, .position = kPageKey, .create = Make<CSubMenuButton>},
    {.page = P::TriggerLIN, .position = 0, .sharedWith = P::TriggerEdge},
    {.page = P::TriggerLIN, .position = 1, .create = Make<CLINSource>, .caption = 1434, .options = kLINSourceOptions},
    {.page = P::TriggerLIN, .position = 2, .create = Make<CLINSyncBreak>, .caption = 1450, .options = kLINSyncBreakOptions},
    {.page = P::TriggerLIN, .position = 3, .create = Make<CLINTriggerLevel>, .caption = 1465},
    {.page = P::TriggerLIN, .position = 4, .create = Make<CSubMenuButton>, .caption = 1467, .opens = P::LINMore},
    // LINMore
    {.page = P::LINMore, .position = 0, .create = Make<CLINBaud>, .caption = 1437, .options = kLINBaudOptions},
    {.page = P::LINMore, .position = 1, .create = Make<CLINSamplePoint>, .caption = 1451, .options = kLINSamplePointOptions},
    {.page = P::LINMore, .position = 2, .create = Make<CLINStandard>, .caption = 1444, .options = kLINStandardOptions},
    {.page = P::LINMore, .position = 3, .create = Make<CLINTrigger>, .caption = 1473, .options = kLINTriggerOptions},
    {.page = P::LINMore, .position = 4, .create = Make<CScopeButton>, .caption = 1469, .back = P::TriggerLIN},
    // Horizontal
    {.page = P::Horizontal, .position = kPageKey, .create = Make<CSubMenuButton>},
    {.page = P::Horizontal, .position = 0, .create = Make<CMainDelayMain>, .caption = 1159},
    {.page = P::Horizontal, .position = 1, .create = Make<CMainDelayZoom>, .caption = 1160},
    {.page = P::Horizontal, .position = 2, .create = Make<CMainDelayRoll>, .caption = 1161},
    {.page = P::Horizontal, .position = 3, .create = Make<CMainDelayTimeref>, .caption = 1162, .options = kMainDelayTimerefOptions},
    {.page = P::Horizontal, .position = 4, .create = Make<CMainDelayMode>, .caption = 1166, .options = kMainDelayModeOptions},
    // Meter
    {.page = P::Meter, .position = kPageKey, .create = Make<CSubMenuButton>},
    {.page = P::Meter, .position = 0, .create = Make<CMeterFunction>, .caption = 1170, .options = kMeterFunctionOptions, .defaultOption = 1171},
    {.page = P::Meter, .position = 2, .create = Make<CMeterRelative>, .caption = 1190, .options = kMeterRelativeOptions},
    {.page = P::Meter, .position = 4, .create = Make<CMeterRestartTest>, .caption = 1195},
    // MeterLoggerImage
    {.page = P::MeterLoggerImage, .position = kPageKey, .create = Make<CSubMenuButton>},
    {.page = P::MeterLoggerImage, .position = 0, .create = Make<CMeterAndLoggerStorage>, .caption = 1542, .options = kMeterAndLoggerStorageOptions},
    {.page = P::MeterLoggerImage, .position = 1, .create = Make<CMeterAndLoggerSaveBmpLocation>, .caption = 2185},
    {.page = P::MeterLoggerImage, .position = 3, .create = Make<CMeterAndLoggerQuickPrint>, .caption = 1559, .options = kMeterAndLoggerQuickPrintOptions},
    {.page = P::MeterLoggerImage, .position = 4, .create = Make<CMeterAndLoggerSaveBmpSaveData>, .caption = 1558},
    // ConfirmLoggerYesNo
    {.page = P::ConfirmLoggerYesNo, .position = kPageKey, .create = Make<CSubMenuButton>},
    {.page = P::ConfirmLoggerYesNo, .position = 3, .create = Make<CLoggerConfirmYes>, .caption = 2197},
    {.page = P::ConfirmLoggerYesNo, .position = 4, .create = Make<CConfirmCancel>, .caption = 2198},
    // ConfirmMeterLoggerImageErase
    {.page = P::ConfirmMeterLoggerImageErase, .position = kPageKey, .create = Make<CSubMenuButton>},
    {.page = P::ConfirmMeterLoggerImageErase, .position = 3, .create = Make<CMeterAndLoggerEraseBmpOk>, .caption = 1424},
    {.page = P::ConfirmMeterLoggerImageErase, .position = 4, .create = Make<CConfirmCancel>, .caption = 1425},
    // Utility
    {.page = P::Utility, .position = kPageKey, .create = Make<CSubMenuButton>},
    {.page = P::Utility, .position = 0, .create = Make<CSubMenuButton>, .caption = 1197, .opens = P::SystemSettings},
    {.page = P::Utility, .position = 1, .create = Make<CSubMenuButton>, .caption = 1250, .opens = P::DisplaySettings},
    {.page = P::Utility, .position = 2, .create = Make<CSubMenuButton>, .caption = 1235, .opens = P::AudioSettings},
    {.page = P::Utility, .position = 3, .create = Make<CSubMenuButton>, .caption = 1230, .opens = P::Service},
    {.page = P::Utility, .position = 4, .create = Make<CSystemInformation>, .caption = 1256},
    // SystemSettings
    {.page = P::SystemSettings, .position = 0, .create = Make<CUsbMode>, .caption = 1216, .options = kUsbModeOptions},
    {.page = P::SystemSettings, .position = 1, .create = Make<CLanguage>, .caption = 1205, .options = kLanguageOptions},
    {.page = P::SystemSettings, .position = 2, .create = Make<CSubMenuButton>, .caption = 1221, .opens = P::DateTime},
    {.page = P::SystemSettings, .position = 3, .create = Make<CAutoPowerOff>, .caption = 1198, .options = kAutoPowerOffOptions},
    {.page = P::SystemSettings, .position = 4, .create = Make<CScopeButton>, .caption = 1339, .back = P::Utility},
    // DateTime
    {.page = P::DateTime, .position = 0, .create = Make<CDateYear>, .caption = 1513},
    {.page = P::DateTime, .position = 1, .create = Make<CDateMonth>, .caption = 1514},
    {.page = P::DateTime, .position = 2, .create = Make<CDateDay>, .caption = 1515},
    {.page = P::DateTime, .position = 3, .create = Make<CDateHour>, .caption = 1516},
    {.page = P::DateTime, .position = 4, .create = Make<CDateMinute>, .caption = 1517},
    // DisplaySettings
    {.page = P::DisplaySettings, .position = 0, .create = Make<CBacklight>, .caption = 1251, .options = kBacklightOptions, .defaultOption = 1411},
    {.page = P::DisplaySettings, .position = 1, .create = Make<CDisplayMode>, .caption = 1252, .options = kDisplayModeOptions},
    {.page = P::DisplaySettings, .position = 4, .create = Make<CScopeButton>, .caption = 1335, .back = P::Utility},
    // AudioSettings
    {.page = P::AudioSettings, .position = 0, .create = Make<CSoundBuzzer>, .caption = 1236, .options = kSoundBuzzerOptions},
    {.page = P::AudioSettings, .position = 1, .create = Make<CSoundFrequency>, .caption = 1239, .options = kSoundFrequencyOptions},
    {.page = P::AudioSettings, .position = 2, .create = Make<CSoundVolume>, .caption = 1243, .options = kSoundVolumeOptions},
    {.page = P::AudioSettings, .position = 3, .create = Make<CSoundKey>, .caption = 1247, .options = kSoundKeyOptions},
    {.page = P::AudioSettings, .position = 4, .create = Make<CScopeButton>, .caption = 1336, .back = P::Utility},
    // Service
    {.page = P::Service, .position = 0, .create = Make<CSubMenuButton>, .caption = 1231, .opens = P::FirmwareUpdate},
    {.page = P::Service, .position = 1, .create = Make<CSubMenuButton>, .caption = 1232, .opens = P::SelfCal},
    {.page = P::Service, .position = 2, .create = Make<CAntiAliasing>, .caption = 1423, .options = kAntiAliasingOptions},
    {.page = P::Service, .position = 4, .create = Make<CScopeButton>, .caption = 1337, .back = P::Utility},
    // FirmwareUpdate
    {.page = P::FirmwareUpdate, .position = 3, .create = Make<CUpdateOK>, .caption = 1424},
    {.page = P::FirmwareUpdate, .position = 4, .create = Make<CUpdateCancel>, .caption = 1425},
    // SelfCal
    {.page = P::SelfCal, .position = 0, .create = Make<CSelfCalRestore>, .caption = 1538},
    {.page = P::SelfCal, .position = 3, .create = Make<CSelfCalOK>, .caption = 1424},
    {.page = P::SelfCal, .position = 4, .create = Make<CSelfCalCancel>, .caption = 1425, .opens = P::SelfCalCancel},
    // SelfCalCancel
    {.page = P::SelfCalCancel, .position = 3, .create = Make<CScopeButton>, .caption = 1425, .back = P::Service},
    {.page = P::SelfCalCancel, .position = 4, .create = Make<CScopeButton>, .caption = 1337, .back = P::SelfCal},
    // SaveRecall
    {.page = P::SaveRecall, .position = kPageKey, .create = Make<CSubMenuButton>},
    {.page = P::SaveRecall, .position = 0, .create = Make<CSubMenuButton>, .caption = 2177, .opens = P::Save},
    {.page = P::SaveRecall, .position = 1, .create = Make<CSubMenuButton>, .caption = 2200, .opens = P::Print},
    {.page = P::SaveRecall, .position = 2, .create = Make<CSubMenuButton>, .caption = 2212, .opens = P::Recall},
    {.page = P::SaveRecall, .position = 3, .create = Make<CDefaultSetup>, .caption = 2229},
    {.page = P::SaveRecall, .position = 4, .create = Make<CBackToZero>, .caption = 1382},
    // Save
    {.page = P::Save, .position = 0, .create = Make<CSaveFormat>, .caption = 2178, .options = kSaveFormatOptions},
    {.page = P::Save, .position = 1, .create = Make<CSaveLocation>, .caption = 2185},
    {.page = P::Save, .position = 2, .create = Make<CSaveInvert>, .caption = 2196, .options = kSaveInvertOptions},
    {.page = P::Save, .position = 3, .create = Make<CSaveSetupSelectLocationScope>, .caption = 1542, .options = kMeterAndLoggerStorageOptions},
    {.page = P::Save, .position = 4, .create = Make<CPressToSave>, .caption = 2199},
    // Print
    {.page = P::Print, .position = 0, .create = Make<CScopeButton>, .caption = 2201},
    {.page = P::Print, .position = 1, .create = Make<CPrintInvert>, .caption = 2208, .options = kPrintInvertOptions},
    {.page = P::Print, .position = 2, .create = Make<CPrintFormat>, .caption = 2178, .options = kPrintFormatOptions},
    {.page = P::Print, .position = 3, .create = Make<CQuickPrint>, .caption = 1559, .options = kQuickPrintOptions},
    {.page = P::Print, .position = 4, .create = Make<CPressToPrint>, .caption = 2211},
    // Recall
    {.page = P::Recall, .position = 0, .create = Make<CRecallWhat>, .caption = 2213, .options = kRecallWhatOptions},
    {.page = P::Recall, .position = 1, .create = Make<CRecallLocation>, .caption = 2217},
    {.page = P::Recall, .position = 2, .create = Make<CRecallClearDisplay>, .caption = 2228},
    {.page = P::Recall, .position = 3, .create = Make<CRecallStorage>, .caption = 1542, .options = kRecallStorageOptions},
    {.page = P::Recall, .position = 4, .create = Make<CPressToRecall>, .caption = 2230},
    // ConfirmPressToSave
    {.page = P::ConfirmPressToSave, .position = kPageKey, .create = Make<CSubMenuButton>},
    {.page = P::ConfirmPressToSave, .position = 3, .create = Make<CPressToSaveOk>, .caption = 1424},
    {.page = P::ConfirmPressToSave, .position = 4, .create = Make<CPressToSaveCancel>, .caption = 1425},
    // ConfirmScopeErase
    {.page = P::ConfirmScopeErase, .position = kPageKey, .create = Make<CSubMenuButton>},
    {.page = P::ConfirmScopeErase, .position = 3, .create = Make<CScopeEraseDataOK>, .caption = 1424},
    {.page = P::ConfirmScopeErase, .position = 4, .create = Make<CConfirmCancel>, .caption = 1425},
    // ConfirmSaveImage
    {.page = P::ConfirmSaveImage, .position = kPageKey, .create = Make<CSubMenuButton>},
    {.page = P::ConfirmSaveImage, .position = 3, .create = Make<CSaveImageYes>, .caption = 2197},
    {.page = P::ConfirmSaveImage, .position = 4, .create = Make<CConfirmCancel>, .caption = 2198},
    // Logger
    {.page = P::Logger, .position = kPageKey, .create = Make<CSubMenuButton>},
    {.page = P::Logger, .position = 0, .create = Make<CSubMenuButton>, .caption = 1376, .opens = P::ScopeLogging},
    {.page = P::Logger, .position = 1, .create = Make<CSubMenuButton>, .caption = 1377, .opens = P::DmmLogging},
    // ScopeLogging
    {.page = P::ScopeLogging, .position = 0, .create = Make<CLoggerScopeStatistics>, .caption = 2162},
    {.page = P::ScopeLogging, .position = 1, .create = Make<CMeterAndLoggerStorage>, .caption = 1542, .options = kMeterAndLoggerStorageOptions},
    {.page = P::ScopeLogging, .position = 2, .create = Make<CSaveLocationLogger>, .caption = 2185},
    {.page = P::ScopeLogging, .position = 3, .create = Make<CLoggerScopeShow>, .caption = 2168, .options = kLoggerScopeShowOptions},
    {.page = P::ScopeLogging, .position = 4, .create = Make<CLoggerScopeSaveData>, .caption = 2166},
    // DmmLogging
    {.page = P::DmmLogging, .position = 0, .create = Make<CMeterFunction>, .caption = 1385, .options = kMeterFunctionOptions, .defaultOption = 1171},
    {.page = P::DmmLogging, .position = 1, .sharedWith = P::ScopeLogging},
    {.page = P::DmmLogging, .position = 2, .sharedWith = P::ScopeLogging},
    {.page = P::DmmLogging, .position = 3, .create = Make<CLoggerMeterShow>, .caption = 2170, .options = kLoggerMeterShowOptions},
    {.page = P::DmmLogging, .position = 4, .create = Make<CLoggerMeterSaveData>, .caption = 2167},
    // ConfirmLoggerErase
    {.page = P::ConfirmLoggerErase, .position = kPageKey, .create = Make<CSubMenuButton>},
    {.page = P::ConfirmLoggerErase, .position = 3, .create = Make<CLoggerEraseDataOk>, .caption = 1424},
    {.page = P::ConfirmLoggerErase, .position = 4, .create = Make<CConfirmCancel>, .caption = 1425},
    // ConfirmExitScopeLogger
    {.page = P::ConfirmExitScopeLogger, .position = kPageKey, .create = Make<CSubMenuButton>},
    {.page = P::ConfirmExitScopeLogger, .position = 3, .create = Make<CExitScopeLoggerOk>, .caption = 1424},
    {.page = P::ConfirmExitScopeLogger, .position = 4, .create = Make<CScopeButton>, .caption = 1425, .back = P::ScopeLogging},
    // ConfirmExitScopeLoggerToMeter
    {.page = P::ConfirmExitScopeLoggerToMeter, .position = kPageKey, .create = Make<CSubMenuButton>},
    {.page = P::ConfirmExitScopeLoggerToMeter, .position = 3, .create = Make<CExitScopeLoggertoMeterOk>, .caption = 1424},
    {.page = P::ConfirmExitScopeLoggerToMeter, .position = 4, .create = Make<CScopeButton>, .caption = 1425, .back = P::ScopeLogging},
    // ConfirmExitMeterLogger
    {.page = P::ConfirmExitMeterLogger, .position = kPageKey, .create = Make<CSubMenuButton>},
    {.page = P::ConfirmExitMeterLogger, .position = 3, .create = Make<CExitMeterLoggerOk>, .caption = 1424},
    {.page = P::ConfirmExitMeterLogger, .position = 4, .create = Make<CScopeButton>, .caption = 1425, .back = P::DmmLogging},
    // ConfirmExitMeterLoggerToMeter
    {.page = P::ConfirmExitMeterLoggerToMeter, .position = kPageKey, .create = Make<CSubMenuButton>},
    {.page = P::ConfirmExitMeterLoggerToMeter, .position = 3, .create = Make<CExitMeterLoggertoMeterOk>, .caption = 1424},
    {.page = P::ConfirmExitMeterLoggerToMeter, .position = 4, .create = Make<CScopeButton>, .caption = 1425, .back = P::DmmLogging},
    // ConfirmMeterLoggerFunction
    {.page = P::ConfirmMeterLoggerFunction, .position = kPageKey, .create = Make<CSubMenuButton>},
    {.page = P::ConfirmMeterLoggerFunction, .position = 3, .create = Make<CMeterLoggerFunctionOk>, .caption = 1424},
    {.page = P::ConfirmMeterLoggerFunction, .position = 4, .create = Make<CScopeButton>, .caption = 1425, .back = P::DmmLogging},
    // ConfirmScopeToMeterLogging
    {.page = P::ConfirmScopeToMeterLogging, .position = kPageKey, .create = Make<CSubMenuButton>},
    {.page = P::ConfirmScopeToMeterLogging, .position = 3, .create = Make<CScopeToMeterLoggingOk>, .caption = 1424},
    {.page = P::ConfirmScopeToMeterLogging, .position = 4, .create = Make<CScopeToMeterLoggingCancel>, .caption = 1425},
    // ConfirmMeterToScopeLogging
    {.page = P::ConfirmMeterToScopeLogging, .position = kPageKey, .create = Make<CSubMenuButton>},
    {.page = P::ConfirmMeterToScopeLogging, .position = 3, .create = Make<CMeterToScopeLoggingOk>, .caption = 1424},
    {.page = P::ConfirmMeterToScopeLogging, .position = 4, .create = Make<CMeterToScopeLoggingCancel>, .caption = 1425},
    // ConfirmStopScopeLogging
    {.page = P::ConfirmStopScopeLogging, .position = kPageKey, .create = Make<CSubMenuButton>},
    {.page = P::ConfirmStopScopeLogging, .position = 3, .create = Make<CStopScopeLoggingOk>, .caption = 1424},
    {.page = P::ConfirmStopScopeLogging, .position = 4, .create = Make<CScopeButton>, .caption = 1425, .back = P::ScopeLogging},
    // ConfirmStopMeterLogging
    {.page = P::ConfirmStopMeterLogging, .position = kPageKey, .create = Make<CSubMenuButton>},
    {.page = P::ConfirmStopMeterLogging, .position = 3, .create = Make<CStopMeterLoggingOk>, .caption = 1424},
    {.page = P::ConfirmStopMeterLogging, .position = 4, .create = Make<CScopeButton>, .caption = 1425, .back = P::DmmLogging},
    // ConfirmStartScopeLogging
    {.page = P::ConfirmStartScopeLogging, .position = kPageKey, .create = Make<CSubMenuButton>},
    {.page = P::ConfirmStartScopeLogging, .position = 3, .create = Make<CStartScopeLoggingOk>, .caption = 1424},
    {.page = P::ConfirmStartScopeLogging, .position = 4, .create = Make<CScopeButton>, .caption = 1425, .back = P::ScopeLogging},
    // ConfirmStartMeterLogging
    {.page = P::ConfirmStartMeterLogging, .position = kPageKey, .create = Make<CSubMenuButton>},
    {.page = P::ConfirmStartMeterLogging, .position = 3, .create = Make<CStartMeterLoggingOk>, .caption = 1424},
    {.page = P::ConfirmStartMeterLogging, .position = 4, .create = Make<CScopeButton>, .caption = 1425, .back = P::DmmLogging},
    // FactoryCalibration
    {.page = P::FactoryCalibration, .position = kPageKey, .create = Make<CSubMenuButton>, .literal = "Debug"},
    {.page = P::FactoryCalibration, .position = 0, .create = Make<CSubMenuButton>, .literal = "Horizontal\n Position", .opens = P::HorizontalPosition},
    {.page = P::FactoryCalibration, .position = 1, .create = Make<CSubMenuButton>, .literal = "Calibration", .opens = P::Calibration},
    {.page = P::FactoryCalibration, .position = 2, .create = Make<CDebugCal2GS>, .literal = "2GS/s Cal"},
    {.page = P::FactoryCalibration, .position = 3, .create = Make<CDebugCalTdc>, .literal = "TDC Cal"},
    {.page = P::FactoryCalibration, .position = 4, .create = Make<CSubMenuButton>, .literal = "MORE", .opens = P::CalibrationMore},
    // HorizontalPosition
    {.page = P::HorizontalPosition, .position = 0, .create = Make<CDebugHorizPosNonInter>, .literal = "Horiz Pos\n Non Inter"},
    {.page = P::HorizontalPosition, .position = 1, .create = Make<CDebugHorizPosInter>, .literal = "Horiz Pos\n Inter"},
    {.page = P::HorizontalPosition, .position = 3, .create = Make<CDebugHorizPosCancel>, .literal = "Horiz Pos\n Cal Cancel"},
    {.page = P::HorizontalPosition, .position = 4, .create = Make<CScopeButton>, .literal = "Back", .back = P::FactoryCalibration},
    // Calibration
    {.page = P::Calibration, .position = 0, .create = Make<CSubMenuButton>, .literal = "Zero Cal", .opens = P::ZeroCal},
    {.page = P::Calibration, .position = 1, .create = Make<CSubMenuButton>, .literal = "Offset Cal", .opens = P::OffsetCal},
    {.page = P::Calibration, .position = 2, .create = Make<CSubMenuButton>, .literal = "Gain Cal", .opens = P::GainCal},
    {.page = P::Calibration, .position = 3, .create = Make<CSubMenuButton>, .literal = "Trigger\nCal", .opens = P::TriggerCal},
    {.page = P::Calibration, .position = 4, .create = Make<CScopeButton>, .literal = "Back", .back = P::FactoryCalibration},
    // ZeroCal
    {.page = P::ZeroCal, .position = 0, .create = Make<CSubMenuButton>, .literal = "Channel 1", .opens = P::ZeroCalCh1},
    {.page = P::ZeroCal, .position = 1, .create = Make<CSubMenuButton>, .literal = "Channel 2", .opens = P::ZeroCalCh2},
    // ZeroCalCh1
    {.page = P::ZeroCalCh1, .position = 0, .create = Make<CDebugCalNonInterZeroCh1>, .literal = "Non Interleaving\nZero Cal Ch1"},
    {.page = P::ZeroCalCh1, .position = 1, .create = Make<CDebugCalNonInterZero10kCh1>, .literal = "Non Interleaving\nZero Cal Ch1 10k"},
    {.page = P::ZeroCalCh1, .position = 2, .create = Make<CDebugCalInterZero>, .literal = "Interleaving\nZero Cal Ch1", .channel = 0},
    {.page = P::ZeroCalCh1, .position = 3, .create = Make<CDebugCalInterZero10k>, .literal = "Interleaving\nZero Cal Ch1 10k", .channel = 0},
    {.page = P::ZeroCalCh1, .position = 4, .create = Make<CDebugCalCancel>, .literal = "Cancel"},
    // ZeroCalCh2
    {.page = P::ZeroCalCh2, .position = 0, .create = Make<CDebugCalNonInterZeroCh2>, .literal = "Non Interleaving\nZero Cal Ch2"},
    {.page = P::ZeroCalCh2, .position = 1, .create = Make<CDebugCalNonInterZero10kCh2>, .literal = "Non Interleaving\nZero Cal Ch2 10k"},
    {.page = P::ZeroCalCh2, .position = 2, .create = Make<CDebugCalInterZero>, .literal = "Interleaving\nZero Cal Ch2", .channel = 1},
    {.page = P::ZeroCalCh2, .position = 3, .create = Make<CDebugCalInterZero10k>, .literal = "Interleaving\nZero Cal Ch2 10k", .channel = 1},
    {.page = P::ZeroCalCh2, .position = 4, .sharedWith = P::ZeroCalCh1},
    // OffsetCal
    {.page = P::OffsetCal, .position = 0, .create = Make<CDebugCalOffsetCh1>, .literal = "Non Interleaving\nOffset Cal Ch1"},
    {.page = P::OffsetCal, .position = 1, .create = Make<CDebugCalOffsetCh2>, .literal = "Non Interleaving\nOffset Cal Ch2"},
    {.page = P::OffsetCal, .position = 3, .create = Make<CDebugCalCancel>, .literal = "Cancel"},
    {.page = P::OffsetCal, .position = 4, .create = Make<CScopeButton>, .literal = "Back", .back = P::Calibration},
    // GainCal
    {.page = P::GainCal, .position = 0, .create = Make<CSubMenuButton>, .literal = "AC Gain Cal", .opens = P::AcGainCal},
    {.page = P::GainCal, .position = 1, .create = Make<CSubMenuButton>, .literal = "DC Gain Cal", .opens = P::DcGainCal},
    {.page = P::GainCal, .position = 4, .create = Make<CScopeButton>, .literal = "Back", .back = P::Calibration},
    // AcGainCal
    {.page = P::AcGainCal, .position = 0, .create = Make<CSubMenuButton>, .literal = "Non Interleaving\nAC Gain Cal", .opens = P::NonInterAcGainCal},
    {.page = P::AcGainCal, .position = 1, .create = Make<CSubMenuButton>, .literal = "Interleaving\nAC Gain Cal", .opens = P::InterAcGainCal},
    {.page = P::AcGainCal, .position = 4, .create = Make<CScopeButton>, .literal = "Back", .back = P::GainCal},
    // NonInterAcGainCal
    {.page = P::NonInterAcGainCal, .position = 0, .create = Make<CDebugCalNonInterAcGainCh1>, .literal = "Non Interleaving\nCh1 AC Gain Cal"},
    {.page = P::NonInterAcGainCal, .position = 1, .create = Make<CDebugCalNonInterAcGainCh2>, .literal = "Non Interleaving\nCh2 AC Gain Cal"},
    {.page = P::NonInterAcGainCal, .position = 3, .create = Make<CDebugCalCancel>, .literal = "Cancel"},
    {.page = P::NonInterAcGainCal, .position = 4, .create = Make<CScopeButton>, .literal = "Back", .back = P::AcGainCal},
    // InterAcGainCal
    {.page = P::InterAcGainCal, .position = 0, .create = Make<CDebugCalInterGain>, .literal = "Ch1 Interleaving\nAC Gain Cal", .channel = 0},
    {.page = P::InterAcGainCal, .position = 1, .create = Make<CDebugCalInterGain>, .literal = "Ch2 Interleaving\nAC Gain Cal", .channel = 1},
    {.page = P::InterAcGainCal, .position = 3, .create = Make<CDebugCalCancel>, .literal = "Cancel"},
    {.page = P::InterAcGainCal, .position = 4, .create = Make<CScopeButton>, .literal = "Back", .back = P::AcGainCal},
    // DcGainCal
    {.page = P::DcGainCal, .position = 0, .create = Make<CSubMenuButton>, .literal = "Non Interleaving\nDC Gain Cal", .opens = P::NonInterDcGainCal},
    {.page = P::DcGainCal, .position = 1, .create = Make<CSubMenuButton>, .literal = "Interleaving\nDC Gain Cal", .opens = P::InterDcGainCal},
    {.page = P::DcGainCal, .position = 4, .create = Make<CScopeButton>, .literal = "Back", .back = P::GainCal},
    // NonInterDcGainCal
    {.page = P::NonInterDcGainCal, .position = 0, .create = Make<CDebugCalNonInterDcGainCh1>, .literal = "Ch1 Non-Interleave\nDC Gain Cal"},
    {.page = P::NonInterDcGainCal, .position = 1, .create = Make<CDebugCalNonInterDcGainCh2>, .literal = "Ch2 Non-Interleave\nDC Gain Cal"},
    {.page = P::NonInterDcGainCal, .position = 3, .create = Make<CDebugCalCancel>, .literal = "Cancel"},
    {.page = P::NonInterDcGainCal, .position = 4, .create = Make<CScopeButton>, .literal = "Back", .back = P::DcGainCal},
    // InterDcGainCal
    {.page = P::InterDcGainCal, .position = 0, .create = Make<CDebugDP2_2CalInterDCGain>, .literal = "Ch1 Interleaving\nDC Gain Cal", .channel = 0},
    {.page = P::InterDcGainCal, .position = 1, .create = Make<CDebugDP2_2CalInterDCGain>, .literal = "Ch2 Interleaving\nDC Gain Cal", .channel = 1},
    {.page = P::InterDcGainCal, .position = 3, .create = Make<CDebugCalCancel>, .literal = "Cancel"},
    {.page = P::InterDcGainCal, .position = 4, .create = Make<CScopeButton>, .literal = "Back", .back = P::DcGainCal},
    // TriggerCal
    {.page = P::TriggerCal, .position = 0, .create = Make<CSubMenuButton>, .literal = "Ch1 Trig Cal", .opens = P::Ch1TrigCal},
    {.page = P::TriggerCal, .position = 1, .create = Make<CSubMenuButton>, .literal = "Ch2 Trig Cal", .opens = P::Ch2TrigCal},
    {.page = P::TriggerCal, .position = 2, .create = Make<CDebugCalExtTrig>, .literal = "Ext Trig Cal"},
    {.page = P::TriggerCal, .position = 3, .create = Make<CDebugCalCancel>, .literal = "Cancel\nExt Trig Cal"},
    {.page = P::TriggerCal, .position = 4, .create = Make<CScopeButton>, .literal = "Back", .back = P::Calibration},
    // Ch1TrigCal
    {.page = P::Ch1TrigCal, .position = 0, .create = Make<CSubMenuButton>, .literal = "Ch1 Inter\nTrig Cal", .opens = P::Ch1InterTrigCal},
    {.page = P::Ch1TrigCal, .position = 1, .create = Make<CSubMenuButton>, .literal = "Ch1 Non Inter\nTrig Cal", .opens = P::Ch1NonInterTrigCal},
    {.page = P::Ch1TrigCal, .position = 4, .create = Make<CScopeButton>, .literal = "Back", .back = P::TriggerCal},
    // Ch1InterTrigCal
    {.page = P::Ch1InterTrigCal, .position = 0, .create = Make<CDebugCalCh1TrigInterZero>, .literal = "Ch1 Trig \nZero Cal"},
    {.page = P::Ch1InterTrigCal, .position = 1, .create = Make<CDebugCalCh1TrigInterPositive>, .literal = "Ch1 Trig \nPositive Cal"},
    {.page = P::Ch1InterTrigCal, .position = 2, .create = Make<CDebugCalCh1TrigInterNegative>, .literal = "Ch1 Trig \nNegative Cal"},
    {.page = P::Ch1InterTrigCal, .position = 3, .create = Make<CDebugCalCancel>, .literal = "Cancel"},
    {.page = P::Ch1InterTrigCal, .position = 4, .create = Make<CScopeButton>, .literal = "Back", .back = P::Ch1TrigCal},
    // Ch1NonInterTrigCal
    {.page = P::Ch1NonInterTrigCal, .position = 0, .create = Make<CDebugCalCh1TrigNonInterZero>, .literal = "Ch1 Trig NonInter\nZero Cal"},
    {.page = P::Ch1NonInterTrigCal, .position = 1, .create = Make<CDebugCalCh1TrigNonInterPositive>, .literal = "Ch1 Trig NonInter\nPositive Cal"},
    {.page = P::Ch1NonInterTrigCal, .position = 2, .create = Make<CDebugCalCh1TrigNonInterNegative>, .literal = "Ch1 Trig NonInter\nNegative Cal"},
    {.page = P::Ch1NonInterTrigCal, .position = 3, .sharedWith = P::Ch1InterTrigCal},
    {.page = P::Ch1NonInterTrigCal, .position = 4, .sharedWith = P::Ch1InterTrigCal},
    // Ch2TrigCal
    {.page = P::Ch2TrigCal, .position = 0, .create = Make<CSubMenuButton>, .literal = "Ch2 Inter\nTrig Cal", .opens = P::Ch2InterTrigCal},
    {.page = P::Ch2TrigCal, .position = 1, .create = Make<CSubMenuButton>, .literal = "Ch2 Non Inter\nTrig Cal", .opens = P::Ch2NonInterTrigCal},
    {.page = P::Ch2TrigCal, .position = 4, .create = Make<CScopeButton>, .literal = "Back", .back = P::TriggerCal},
    // Ch2InterTrigCal
    {.page = P::Ch2InterTrigCal, .position = 0, .create = Make<CDebugCalCh2TrigInterZero>, .literal = "Ch2 Trig \nZero Cal"},
    {.page = P::Ch2InterTrigCal, .position = 1, .create = Make<CDebugCalCh2TrigInterPositive>, .literal = "Ch2 Trig \nPositive Cal"},
    {.page = P::Ch2InterTrigCal, .position = 2, .create = Make<CDebugCalCh2TrigInterNegative>, .literal = "Ch2 Trig \nNegative Cal"},
    {.page = P::Ch2InterTrigCal, .position = 3, .create = Make<CDebugCalCancel>, .literal = "Ch2 Trigger\nCal Cancel"},
    {.page = P::Ch2InterTrigCal, .position = 4, .create = Make<CScopeButton>, .literal = "Back", .back = P::Ch2TrigCal},
    // Ch2NonInterTrigCal
    {.page = P::Ch2NonInterTrigCal, .position = 0, .create = Make<CDebugCalCh2TrigNonInterZero>, .literal = "Ch2 Trig NonInter\nZero Cal"},
    {.page = P::Ch2NonInterTrigCal, .position = 1, .create = Make<CDebugCalCh2TrigNonInterPositive>, .literal = "Ch2 Trig NonInter\nPositive Cal"},
    {.page = P::Ch2NonInterTrigCal, .position = 2, .create = Make<CDebugCalCh2TrigNonInterNegative>, .literal = "Ch2 Trig NonInter\nNegative Cal"},
    {.page = P::Ch2NonInterTrigCal, .position = 3, .sharedWith = P::Ch2InterTrigCal},
    {.page = P::Ch2NonInterTrigCal, .position = 4, .sharedWith = P::Ch2InterTrigCal},
    // CalibrationMore
    {.page = P::CalibrationMore, .position = 0, .create = Make<CDebugCalEnd>, .literal = "END Cal"},
    {.page = P::CalibrationMore, .position = 2, .create = Make<CDebugShowAdcSetting>, .literal = "Show ADC \r\n Setting Values"},
    {.page = P::CalibrationMore, .position = 3, .create = Make<CDebugCalStart>, .literal = "Start Cal"},
    {.page = P::CalibrationMore, .position = 4, .create = Make<CScopeButton>, .literal = "Back", .back = P::FactoryCalibration},
    // FrontEndTuning
    {.page = P::FrontEndTuning, .position = kPageKey, .create = Make<CSubMenuButton>, .literal = "AD5262 & AD8370"},
    {.page = P::FrontEndTuning, .position = 0, .create = Make<CSubMenuButton>, .literal = "Ch1 Setting", .opens = P::TuningCh1},
    {.page = P::FrontEndTuning, .position = 1, .create = Make<CSubMenuButton>, .literal = "Ch2 Setting", .opens = P::TuningCh2},
    {.page = P::FrontEndTuning, .position = 2, .create = Make<CTuneDrdaModeFast>, .literal = "DRDA Mode(F)"},
    {.page = P::FrontEndTuning, .position = 3, .create = Make<CTuneDrdaModeSlow>, .literal = "DRDA Mode(S)"},
    {.page = P::FrontEndTuning, .position = 4, .create = Make<CSubMenuButton>, .literal = "MORE", .opens = P::TuningMore},
    // TuningCh1
    {.page = P::TuningCh1, .position = 0, .create = Make<CTuneCh1AD5262A>, .literal = "Ch1 AD5262A"},
    {.page = P::TuningCh1, .position = 1, .create = Make<CTuneCh1AD5262B>, .literal = "Ch1 AD5262B"},
    {.page = P::TuningCh1, .position = 2, .create = Make<CTuneCh1AD8370>, .literal = "Ch1 AD8370"},
    {.page = P::TuningCh1, .position = 3, .create = Make<CTuneCh1AdcGain>, .literal = "Ch1 ADC Gain"},
    {.page = P::TuningCh1, .position = 4, .create = Make<CScopeButton>, .literal = "Back", .back = P::FrontEndTuning},
    // TuningCh2
    {.page = P::TuningCh2, .position = 0, .create = Make<CTuneCh2AD5262A>, .literal = "Ch2 AD5262A"},
    {.page = P::TuningCh2, .position = 1, .create = Make<CTuneCh2AD5262B>, .literal = "Ch2 AD5262B"},
    {.page = P::TuningCh2, .position = 2, .create = Make<CTuneCh2AD8370>, .literal = "Ch2 AD8370"},
    {.page = P::TuningCh2, .position = 3, .create = Make<CTuneCh2AdcGain>, .literal = "Ch2 ADC Gain"},
    {.page = P::TuningCh2, .position = 4, .create = Make<CScopeButton>, .literal = "Back", .back = P::FrontEndTuning},
    // TuningMore
    {.page = P::TuningMore, .position = 0, .create = Make<CTuneTemperature>, .literal = "Temperature"},
    {.page = P::TuningMore, .position = 1, .create = Make<CTuneDcTuning>, .literal = "DC Tuning"},
    {.page = P::TuningMore, .position = 2, .create = Make<CSubMenuButton>, .literal = "DRDA Settings\n Calibration", .opens = P::DrdaCalibration},
    {.page = P::TuningMore, .position = 4, .create = Make<CScopeButton>, .literal = "Back", .back = P::FrontEndTuning},
    // DrdaCalibration
    {.page = P::DrdaCalibration, .position = 0, .create = Make<CTuneDrdaCalFast>, .literal = "DRDA Fast"},
    {.page = P::DrdaCalibration, .position = 1, .create = Make<CTuneDrdaCalSlow>, .literal = "DRDA Slow"},
    {.page = P::DrdaCalibration, .position = 4, .create = Make<CScopeButton>, .literal = "Back", .back = P::TuningMore},
    // RequestPage
    {.page = P::RequestPage, .position = kPageKey, .create = Make<CSubMenuButton>, .literal = "Service\nRequest"},
    {.page = P::RequestPage, .position = 0, .create = Make<CRequestCh1Gain>, .literal = "Ch1 Gain"},
    {.page = P::RequestPage, .position = 1, .create = Make<CRequestCh2Gain>, .literal = "Ch2 Gain"},
    {.page = P::RequestPage, .position = 2, .create = Make<CRequestCh1Gpio>, .literal = "Ch1 GPIO"},
    {.page = P::RequestPage, .position = 3, .create = Make<CRequestCh2Gpio>, .literal = "Ch2 GPIO"},
    // the range keys that the meter page carries on F4 by its function
    {.page = P::Meter, .position = kOffPage, .create = Make<CMeterVoltRange>, .caption = 1193, .options = kMeterVoltRangeOptions},
    {.page = P::Meter, .position = kOffPage, .create = Make<CMeterOhmRange>, .caption = 1193, .options = kMeterOhmRangeOptions},
    {.page = P::Meter, .position = kOffPage, .create = Make<CMeterCapRange>, .caption = 1193, .options = kMeterCapRangeOptions},
};
// clang-format on

}  // namespace

// The view refers to the static table, so it stays valid and copies no rows, and its length
// follows the array when rows are added. Rows of a page stand together except for the three
// kOffPage rows of Meter at the very end, so code that needs all rows of a page has to scan to the
// end and not stop at the first change of page. Rows with `sharedWith` have no factory set, so a
// caller has to look at that field before it calls `create`. In each such row the source row comes
// earlier in the table.
std::span<const MenuKeyRow> MenuTreeRows() { return kRows; }

// The length is part of the returned type, so callers can rely on thirty at compile time. The
// conversion from the array is accepted only if the sizes agree; changing the declared size of
// kShortNameIds without changing this signature fails to compile. Indexing is not bounds-checked
// by the span, so a caller has to keep its index between 0 and 29.
std::span<const uint16_t, 30> MeasureShortNameIds() { return std::span<const uint16_t, 30>(kShortNameIds); }
