#pragma once
// The pickers: the brand colour picker, the logo crop and the location picker, each a dialog in the
// window's dialog host that answers with its result or nothing.

#include "widgets/color_picker.h"
#include "widgets/location_picker.h"
#include "widgets/logo_crop.h"
