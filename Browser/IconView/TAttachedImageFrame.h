// Where the image item of an icon title sits in its layout.
#pragma once

#include "Browser/IconView/RV_TDesktopTitleLayoutManager.h"
#include "Platform/Object/QOGeometry.h"
#include "Shared/Tavin/TIconTitleImageItems.h"

// The frame of the image item at the position in the manager's layout: at the end, the attachment
// frame of the text's last character; in front, the location of glyph 0 with its attachment
// size. The zero rectangle without a manager or without text.
QORect AttachedImageFrame(RV_TDesktopTitleLayoutManager* layoutManager,
                          IconTitleAttachedImagePosition position);
