// The soft-key action classes of the menu tree, one header a family of pages.
#pragma once
#include "menu/ButtonActionCursor.h"
#include "menu/ButtonActionMath.h"
#include "menu/ButtonActionMeasure.h"
#include "menu/ButtonActionMeter.h"
#include "menu/ButtonActionUtility.h"
