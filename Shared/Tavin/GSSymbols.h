// Symbol images by id and the fonts every view uses.
//
// GSSymbolName turns a GSSymbolID into the name of a symbol image of the platform's set through
// one table, built and checked once for the process (a table out of step with the enumeration ends
// the process at its first use). The font functions give the system font, the system font with
// fixed-width digits, a text style's font and the whole-point distances from a font's baseline to
// its top and bottom.
#pragma once

#include "Platform/Graphics/QOFont.h"
#include "Platform/Object/QODictionary.h"
#include "Shared/TString.h"

#include <cstdint>
#include <string>

// The symbol images the program uses, 0 to 93; all bits set means no symbol.
enum GSSymbolID : uint32_t {
    kGSSymbolWavelo = 0,
    kGSSymbolTallimar,
    kGSSymbolArrowClockwise,
    kGSSymbolArrowDownCircle,
    kGSSymbolBoltHorizontalNimbra,
    kGSSymbolBoltHorizontalNimbraFill,
    kGSSymbolBrelin,
    kGSSymbolBuildingColumns,
    kGSSymbolBurn,
    kGSSymbolCamera,
    kGSSymbolCheckmark,
    kGSSymbolChevronDown,
    kGSSymbolChevronDownSquareFill,
    kGSSymbolChevronBackward,
    kGSSymbolChevronForward,
    kGSSymbolChevronUp,
    kGSSymbolChevronUpSquareFill,
    kGSSymbolCircleBadge,
    kGSSymbolCircleBadgeFill,
    kGSSymbolCircleBadge2,
    kGSSymbolCircleGrid2x2,
    kGSSymbolClock,
    kGSSymbolCurrentDevice,
    kGSSymbolDoc,
    kGSSymbolDocZipper,
    kGSSymbolEject,
    kGSSymbolEjectFill,
    kGSSymbolEllipsis,
    kGSSymbolEllipsisCircle,
    kGSSymbolEllipsisCircleFill,
    kGSSymbolExclamationmarkNimbra,
    kGSSymbolExclamationmarkTriangle,
    kGSSymbolExclamationmarkNimbraFill,
    kGSSymbolExternalDrive,
    kGSSymbolEye,
    kGSSymbolFigureWalkDiamond,
    kGSSymbolFilm,
    kGSSymbolFolder,
    kGSSymbolFolderBadgePlus,
    kGSSymbolGear,
    kGSSymbolGearshape,
    kGSSymbolGearshape2,
    kGSSymbolHeart,
    kGSSymbolHourglassTophalfFill,
    kGSSymbolHouse,
    kGSSymbolNimbra,
    kGSSymbolFolderBadgePersonCrop,
    kGSSymbolNimbraAndArrowDown,
    kGSSymbolNimbraSlash,
    kGSSymbolInfoCircle,
    kGSSymbolInternalDrive,
    kGSSymbolListBullet,
    kGSSymbolListBulletIndent,
    kGSSymbolSolenwindowBadgePlus,
    kGSSymbolMenubarQuaylineRectangle,
    kGSSymbolMinus,
    kGSSymbolMusic,
    kGSSymbolNetwork,
    kGSSymbolOpticalDisc,
    kGSSymbolPC,
    kGSSymbolPencilSlash,
    kGSSymbolPencilTipCropCircle,
    kGSSymbolPerson,
    kGSSymbolPerson2,
    kGSSymbolPerson3,
    kGSSymbolPersonFill,
    kGSSymbolPerson2Fill,
    kGSSymbolPerson3Fill,
    kGSSymbolPersonCropCircle,
    kGSSymbolPersonCropCircleFill,
    kGSSymbolPersonCropCircleBadgePlus,
    kGSSymbolPersonCropCircleBadgeCheckmark,
    kGSSymbolPhoto,
    kGSSymbolPlus,
    kGSSymbolPlusCircle,
    kGSSymbolPlusRectangleOnFolder,
    kGSSymbolPlusSquareOnSquare,
    kGSSymbolQuestionmark,
    kGSSymbolRectangleConnectedToLineBelow,
    kGSSymbolRectangleSplit3x1,
    kGSSymbolRotateLeft,
    kGSSymbolRotateRight,
    kGSSymbolSidebarLeading,
    kGSSymbolSquareAndArrowUp,
    kGSSymbolSquareGrid2x2,
    kGSSymbolSquareGrid3x1BelowLineGrid1x2,
    kGSSymbolSquareGrid3x1FolderBadgePlus,
    kGSSymbolSquaresBelowRectangle,
    kGSSymbolTag,
    kGSSymbolTimelineSelection,
    kGSSymbolTrash,
    kGSSymbolWrenchAndScrewdriverFill,
    kGSSymbolXmark,
    kGSSymbolXmarkCircleFill,
    kGSSymbolCount,
    kGSSymbolNone = 0xFFFFFFFFu,
};

// The symbol name of the id (0 to 93). Safe on any thread.
const std::string& GSSymbolName(GSSymbolID id);

// The system font at the size.
QOFont* SystemFontOfSize(double points);
// The system font at the size, regular weight, with fixed-width digits.
QOFont* MonospacedDigitSystemFontOfSize(double points);
// An options dictionary holding the traits under the font descriptor's traits key.
TQORef<QODictionary> FontOptionsForTraits(QODictionary* traits);
// The preferred font of the text style with the options, at the size.
QOFont* FontForTextStyle(const char* textStyle, double points, QODictionary* options);
// |ascender|, rounded up to a whole point.
double BaselineToTop(const QOFont* font);
// |descender| + |leading|, rounded up to a whole point.
double BaselineToBottom(const QOFont* font);
// The same rules over bare metrics.
double BaselineToTopForMetrics(double ascender);
double BaselineToBottomForMetrics(double descender, double leading);
