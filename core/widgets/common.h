#pragma once
// The shared views every page uses, in one include.

#include "widgets/chip.h"
#include "widgets/empty_state.h"
#include "widgets/flow_layout.h"
#include "widgets/hero_header.h"
#include "widgets/notes.h"
#include "widgets/salon_avatar.h"
#include "widgets/section.h"
#include "widgets/segmented_choice.h"
#include "widgets/stat_tile.h"
#include "widgets/status_pill.h"
#include "widgets/tavimo_select.h"
