#include "menu/ButtonActionTuning.h"

// placeholder: ignores the direction keys until the menu actions exist.
void CTuneDrdaModeFast::KeyDown(int) {}
void CTuneDrdaModeFast::KeyUp(int) { ResetRepeatAndFirstPress(*this); }
// placeholder: shows nothing new until the menu actions exist.
void CTuneDrdaModeFast::Update() {}

// placeholder: ignores the direction keys until the menu actions exist.
void CTuneDrdaModeSlow::KeyDown(int) {}
void CTuneDrdaModeSlow::KeyUp(int) { ResetRepeatAndFirstPress(*this); }
// placeholder: shows nothing new until the menu actions exist.
void CTuneDrdaModeSlow::Update() {}

// placeholder: ignores the direction keys until the menu actions exist.
void CTuneCh1AD5262A::KeyDown(int) {}
void CTuneCh1AD5262A::KeyUp(int) { ResetRepeatAndFirstPress(*this); }
// placeholder: shows nothing new until the menu actions exist.
void CTuneCh1AD5262A::Update() {}

// placeholder: ignores the direction keys until the menu actions exist.
void CTuneCh1AD5262B::KeyDown(int) {}
void CTuneCh1AD5262B::KeyUp(int) { ResetRepeatAndFirstPress(*this); }
// placeholder: shows nothing new until the menu actions exist.
void CTuneCh1AD5262B::Update() {}

// placeholder: ignores the direction keys until the menu actions exist.
void CTuneCh1AD8370::KeyDown(int) {}
void CTuneCh1AD8370::KeyUp(int) { ResetRepeatAndFirstPress(*this); }
// placeholder: shows nothing new until the menu actions exist.
void CTuneCh1AD8370::Update() {}

// placeholder: ignores the direction keys until the menu actions exist.
void CTuneCh1AdcGain::KeyDown(int) {}
void CTuneCh1AdcGain::KeyUp(int) { ResetRepeatAndFirstPress(*this); }
// placeholder: shows nothing new until the menu actions exist.
void CTuneCh1AdcGain::Update() {}

// placeholder: ignores the direction keys until the menu actions exist.
void CTuneCh2AD5262A::KeyDown(int) {}
void CTuneCh2AD5262A::KeyUp(int) { ResetRepeatAndFirstPress(*this); }
// placeholder: shows nothing new until the menu actions exist.
void CTuneCh2AD5262A::Update() {}

// placeholder: ignores the direction keys until the menu actions exist.
void CTuneCh2AD5262B::KeyDown(int) {}
void CTuneCh2AD5262B::KeyUp(int) { ResetRepeatAndFirstPress(*this); }
// placeholder: shows nothing new until the menu actions exist.
void CTuneCh2AD5262B::Update() {}

// placeholder: ignores the direction keys until the menu actions exist.
void CTuneCh2AD8370::KeyDown(int) {}
void CTuneCh2AD8370::KeyUp(int) { ResetRepeatAndFirstPress(*this); }
// placeholder: shows nothing new until the menu actions exist.
void CTuneCh2AD8370::Update() {}

// placeholder: ignores the direction keys until the menu actions exist.
void CTuneCh2AdcGain::KeyDown(int) {}
void CTuneCh2AdcGain::KeyUp(int) { ResetRepeatAndFirstPress(*this); }
// placeholder: shows nothing new until the menu actions exist.
void CTuneCh2AdcGain::Update() {}

// placeholder: does nothing until the menu actions exist.
void CTuneTemperature::Action() {}
void CTuneTemperature::KeyUp(int) { ResetRepeatAndFirstPress(*this); }
// placeholder: shows nothing new until the menu actions exist.
void CTuneTemperature::Update() {}

// placeholder: does nothing until the menu actions exist.
void CTuneDcTuning::Action() {}
// placeholder: shows nothing new until the menu actions exist.
void CTuneDcTuning::Update() {}

// placeholder: does nothing until the menu actions exist.
void CTuneDrdaCalFast::Action() {}

// placeholder: does nothing until the menu actions exist.
void CTuneDrdaCalSlow::Action() {}
