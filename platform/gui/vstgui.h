// The whole widget layer in one include.
#pragma once

#include "platform/gui/aeffguieditor.h"
#include "platform/gui/cbitmap.h"
#include "platform/gui/ccontrols.h"
#include "platform/gui/cdrawcontext.h"
#include "platform/gui/cframe.h"
#include "platform/gui/ctextedit.h"
#include "platform/gui/cview.h"
#include "platform/gui/gui_types.h"
