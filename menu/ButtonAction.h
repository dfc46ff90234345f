// The soft-key action classes of the menu tree, one header per family of pages.
#pragma once
#include "menu/ButtonActionChannel.h"
#include "menu/ButtonActionCursor.h"
#include "menu/ButtonActionDisplay.h"
#include "menu/ButtonActionHorizontal.h"
#include "menu/ButtonActionMath.h"
#include "menu/ButtonActionMeasure.h"
#include "menu/ButtonActionMeter.h"
#include "menu/ButtonActionTrigger.h"
#include "menu/ButtonActionUtility.h"
