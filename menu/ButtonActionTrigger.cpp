#include "menu/ButtonActionTrigger.h"

// placeholder: does nothing until the menu actions exist.
void CTriggerSetting::Action() {}

// placeholder: does nothing until the menu actions exist.
void CTriggerMode::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CTriggerMode::Update() {}

// placeholder: ignores the direction keys until the menu actions exist.
void CTriggerHoldoff::KeyDown(int) {}
void CTriggerHoldoff::KeyUp(int) { ResetRepeat(*this); }
// placeholder: shows nothing new until the menu actions exist.
void CTriggerHoldoff::Update() {}

// placeholder: does nothing until the menu actions exist.
void CNoiseRejection::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CNoiseRejection::Update() {}

// placeholder: does nothing until the menu actions exist.
void CTriggerType::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CTriggerType::Update() {}

// placeholder: does nothing until the menu actions exist.
void CEdgeSource::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CEdgeSource::Update() {}

// placeholder: does nothing until the menu actions exist.
void CEdgeCoupling::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CEdgeCoupling::Update() {}

// placeholder: does nothing until the menu actions exist.
void CEdgeSlope::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CEdgeSlope::Update() {}

// placeholder: ignores the direction keys until the menu actions exist.
void CEdgeTriggerLevel::KeyDown(int) {}
void CEdgeTriggerLevel::KeyUp(int) { ResetRepeatAndFirstPress(*this); }
// placeholder: shows nothing new until the menu actions exist.
void CEdgeTriggerLevel::Update() {}

// placeholder: does nothing until the menu actions exist.
void CGlitchSource::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CGlitchSource::Update() {}

// placeholder: does nothing until the menu actions exist.
void CGlitchPolarity::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CGlitchPolarity::Update() {}

// placeholder: ignores the direction keys until the menu actions exist.
void CGlitchTriggerLevel::KeyDown(int) {}
void CGlitchTriggerLevel::KeyUp(int) { ResetRepeatAndFirstPress(*this); }
// placeholder: shows nothing new until the menu actions exist.
void CGlitchTriggerLevel::Update() {}

// placeholder: does nothing until the menu actions exist.
void CGlitchQualifier::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CGlitchQualifier::Update() {}

// placeholder: ignores the direction keys until the menu actions exist.
void CGlitchQualifierMin::KeyDown(int) {}
void CGlitchQualifierMin::KeyUp(int) { ResetRepeat(*this); }
// placeholder: shows nothing new until the menu actions exist.
void CGlitchQualifierMin::Update() {}

// placeholder: ignores the direction keys until the menu actions exist.
void CGlitchQualifierMax::KeyDown(int) {}
void CGlitchQualifierMax::KeyUp(int) { ResetRepeat(*this); }
// placeholder: shows nothing new until the menu actions exist.
void CGlitchQualifierMax::Update() {}

// placeholder: does nothing until the menu actions exist.
void CGlitchCoupling::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CGlitchCoupling::Update() {}

// placeholder: does nothing until the menu actions exist.
void CTVSource::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CTVSource::Update() {}

// placeholder: does nothing until the menu actions exist.
void CTVStandard::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CTVStandard::Update() {}

// placeholder: does nothing until the menu actions exist.
void CTVMode::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CTVMode::Update() {}

// placeholder: ignores the direction keys until the menu actions exist.
void CTVCustomLine::KeyDown(int) {}
void CTVCustomLine::KeyUp(int) { ResetRepeat(*this); }
// placeholder: shows nothing new until the menu actions exist.
void CTVCustomLine::Update() {}

// placeholder: does nothing until the menu actions exist.
void CNthEdgeSource::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CNthEdgeSource::Update() {}

// placeholder: does nothing until the menu actions exist.
void CNthEdgeSlope::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CNthEdgeSlope::Update() {}

// placeholder: ignores the direction keys until the menu actions exist.
void CNthEdgeIdleTime::KeyDown(int) {}
void CNthEdgeIdleTime::KeyUp(int) { ResetRepeat(*this); }
// placeholder: shows nothing new until the menu actions exist.
void CNthEdgeIdleTime::Update() {}

// placeholder: ignores the direction keys until the menu actions exist.
void CNthEdgeCount::KeyDown(int) {}
void CNthEdgeCount::KeyUp(int) { ResetRepeat(*this); }
// placeholder: shows nothing new until the menu actions exist.
void CNthEdgeCount::Update() {}

// placeholder: ignores the direction keys until the menu actions exist.
void CNthEdgeTriggerLevel::KeyDown(int) {}
void CNthEdgeTriggerLevel::KeyUp(int) { ResetRepeatAndFirstPress(*this); }
// placeholder: shows nothing new until the menu actions exist.
void CNthEdgeTriggerLevel::Update() {}

// placeholder: does nothing until the menu actions exist.
void CCANSource::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CCANSource::Update() {}

// placeholder: does nothing until the menu actions exist.
void CCANSignal::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CCANSignal::Update() {}

// placeholder: ignores the direction keys until the menu actions exist.
void CCANTriggerLevel::KeyDown(int) {}
void CCANTriggerLevel::KeyUp(int) { ResetRepeatAndFirstPress(*this); }
// placeholder: shows nothing new until the menu actions exist.
void CCANTriggerLevel::Update() {}

// placeholder: does nothing until the menu actions exist.
void CCANBaud::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CCANBaud::Update() {}

// placeholder: does nothing until the menu actions exist.
void CCANSamplePoint::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CCANSamplePoint::Update() {}

// placeholder: does nothing until the menu actions exist.
void CCANStandard::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CCANStandard::Update() {}

// placeholder: does nothing until the menu actions exist.
void CCANTrigger::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CCANTrigger::Update() {}

// placeholder: does nothing until the menu actions exist.
void CLINSource::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CLINSource::Update() {}

// placeholder: does nothing until the menu actions exist.
void CLINSyncBreak::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CLINSyncBreak::Update() {}

// placeholder: ignores the direction keys until the menu actions exist.
void CLINTriggerLevel::KeyDown(int) {}
void CLINTriggerLevel::KeyUp(int) { ResetRepeatAndFirstPress(*this); }
// placeholder: shows nothing new until the menu actions exist.
void CLINTriggerLevel::Update() {}

// placeholder: does nothing until the menu actions exist.
void CLINBaud::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CLINBaud::Update() {}

// placeholder: does nothing until the menu actions exist.
void CLINSamplePoint::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CLINSamplePoint::Update() {}

// placeholder: does nothing until the menu actions exist.
void CLINStandard::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CLINStandard::Update() {}

// placeholder: does nothing until the menu actions exist.
void CLINTrigger::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CLINTrigger::Update() {}
