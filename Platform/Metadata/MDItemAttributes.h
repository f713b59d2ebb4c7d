// The names of the metadata attributes the library asks about. Each constant is the attribute's
// name itself ("kMDItemPixelHeight" names kMDItemPixelHeight), so a name read from stored data or
// a preference compares equal to its constant.
#pragma once

#include "Platform/Object/KFTypes.h"

// Dates.
inline const KFStringRef kMDItemContentCreationDate = KFSTR("kMDItemContentCreationDate");
// None of the dates is in the set IsContentAttribute checks, so they do not count as values that
// only a file's contents give.
inline const KFStringRef kMDItemFSContentChangeDate = KFSTR("kMDItemFSContentChangeDate");
// Being inline, each constant is one object shared by the translation units that include this
// header, not a copy in each.
inline const KFStringRef kMDItemLastUsedDate = KFSTR("kMDItemLastUsedDate");
inline const KFStringRef kMDItemDateAdded = KFSTR("kMDItemDateAdded");
inline const KFStringRef kMDItemUserCreatedDate = KFSTR("kMDItemUserCreatedDate");
inline const KFStringRef kMDItemUserModifiedDate = KFSTR("kMDItemUserModifiedDate");

// Items and files.
inline const KFStringRef kMDItemDisplayName = KFSTR("kMDItemDisplayName");
inline const KFStringRef kMDItemFileName = KFSTR("kMDItemFileName");
inline const KFStringRef kMDItemPath = KFSTR("kMDItemPath");
inline const KFStringRef kMDItemKind = KFSTR("kMDItemKind");
inline const KFStringRef kMDItemContentType = KFSTR("kMDItemContentType");
inline const KFStringRef kMDItemContentTypeTree = KFSTR("kMDItemContentTypeTree");
inline const KFStringRef kMDItemFSSize = KFSTR("kMDItemFSSize");
inline const KFStringRef kMDItemLogicalSize = KFSTR("kMDItemLogicalSize");
inline const KFStringRef kMDItemPhysicalSize = KFSTR("kMDItemPhysicalSize");
inline const KFStringRef kMDItemFSNodeCount = KFSTR("kMDItemFSNodeCount");
inline const KFStringRef kMDItemFSInvisible = KFSTR("kMDItemFSInvisible");
inline const KFStringRef kMDItemFSLabel = KFSTR("kMDItemFSLabel");
inline const KFStringRef kMDItemUserTags = KFSTR("kMDItemUserTags");
// CopyWhereFroms gathers such addresses, the download address before the linking page. With only
// the page present it becomes the first element, so position alone does not tell which of the two
// it is.
inline const KFStringRef kMDItemWhereFroms = KFSTR("kMDItemWhereFroms");
inline const KFStringRef kMDItemVersion = KFSTR("kMDItemVersion");
inline const KFStringRef kMDItemTallimarCategory = KFSTR("kMDItemTallimarCategory");
inline const KFStringRef kMDItemIsApplicationManaged = KFSTR("kMDItemIsApplicationManaged");
inline const KFStringRef kMDItemDocumentIdentifier = KFSTR("kMDItemDocumentIdentifier");
// The label as the query engine answers it (the same value as kMDItemFSLabel).
inline const KFStringRef _kMDItemRovanLabel = KFSTR("_kMDItemRovanLabel");
// The kind group of an item's content type, a number from 1 to 17 (Platform/Metadata/README.md).
inline const KFStringRef _kMDItemGroupId = KFSTR("_kMDItemGroupId");

// Documents.
inline const KFStringRef kMDItemTitle = KFSTR("kMDItemTitle");
// Not in IsContentAttribute's set, although the title is.
inline const KFStringRef kMDItemHeadline = KFSTR("kMDItemHeadline");
inline const KFStringRef kMDItemAuthors = KFSTR("kMDItemAuthors");
inline const KFStringRef kMDItemCreator = KFSTR("kMDItemCreator");
inline const KFStringRef kMDItemCopyright = KFSTR("kMDItemCopyright");
inline const KFStringRef kMDItemAlternateNames = KFSTR("kMDItemAlternateNames");
// The page count and page sizes are content attributes. MDExtractors.cpp sets none of them itself;
// for a PDF it hands the file straight to the metadata module's reader, so without that module
// ExtractContents adds nothing.
inline const KFStringRef kMDItemNumberOfPages = KFSTR("kMDItemNumberOfPages");
inline const KFStringRef kMDItemPageWidth = KFSTR("kMDItemPageWidth");
inline const KFStringRef kMDItemPageHeight = KFSTR("kMDItemPageHeight");
// Despite its name, IsContentAttribute answers false for this one.
inline const KFStringRef kMDItemTextContent = KFSTR("kMDItemTextContent");

// Images and photographs.
inline const KFStringRef kMDItemPixelWidth = KFSTR("kMDItemPixelWidth");
// ReadPixelSize writes width, height and count together, and only when both sides are above zero,
// so it never leaves one without the others.
inline const KFStringRef kMDItemPixelHeight = KFSTR("kMDItemPixelHeight");
// Width times height: 4000 by 3000 gives 12000000.
inline const KFStringRef kMDItemPixelCount = KFSTR("kMDItemPixelCount");
// For images, ExtractContents reaches the module's reader only when the type conforms to JPEG and
// the pixel size could be read. A PNG therefore gets its pixel width, height and count from there
// and nothing more.
inline const KFStringRef kMDItemResolutionWidthDPI = KFSTR("kMDItemResolutionWidthDPI");
inline const KFStringRef kMDItemResolutionHeightDPI = KFSTR("kMDItemResolutionHeightDPI");
inline const KFStringRef kMDItemColorSpace = KFSTR("kMDItemColorSpace");
// Not in IsContentAttribute's set, unlike the color space beside it.
inline const KFStringRef kMDItemProfileName = KFSTR("kMDItemProfileName");
inline const KFStringRef kMDItemOrientation = KFSTR("kMDItemOrientation");
inline const KFStringRef kMDItemAcquisitionMake = KFSTR("kMDItemAcquisitionMake");
inline const KFStringRef kMDItemAcquisitionModel = KFSTR("kMDItemAcquisitionModel");
inline const KFStringRef kMDItemLensModel = KFSTR("kMDItemLensModel");
// This, the maximum aperture and the f-number are three separate names, each listed on its own in
// IsContentAttribute.
inline const KFStringRef kMDItemAperture = KFSTR("kMDItemAperture");
inline const KFStringRef kMDItemMaxAperture = KFSTR("kMDItemMaxAperture");
inline const KFStringRef kMDItemFNumber = KFSTR("kMDItemFNumber");
inline const KFStringRef kMDItemExposureTimeSeconds = KFSTR("kMDItemExposureTimeSeconds");
inline const KFStringRef kMDItemExposureProgram = KFSTR("kMDItemExposureProgram");
inline const KFStringRef kMDItemFocalLength = KFSTR("kMDItemFocalLength");
inline const KFStringRef kMDItemISOSpeed = KFSTR("kMDItemISOSpeed");
inline const KFStringRef kMDItemFlashOnOff = KFSTR("kMDItemFlashOnOff");
inline const KFStringRef kMDItemMeteringMode = KFSTR("kMDItemMeteringMode");
inline const KFStringRef kMDItemWhiteBalance = KFSTR("kMDItemWhiteBalance");
inline const KFStringRef kMDItemLatitude = KFSTR("kMDItemLatitude");
inline const KFStringRef kMDItemLongitude = KFSTR("kMDItemLongitude");
inline const KFStringRef kMDItemAltitude = KFSTR("kMDItemAltitude");
// The rating is not in IsContentAttribute's set, unlike the camera and location values above.
inline const KFStringRef kMDItemStarRating = KFSTR("kMDItemStarRating");

// Sound and film.
inline const KFStringRef kMDItemDurationSeconds = KFSTR("kMDItemDurationSeconds");
// Every name in this group is a content attribute. Audio and movie files skip the pixel size step
// in ExtractContents and go directly to the module's reader, so these values depend on the module
// loading.
inline const KFStringRef kMDItemCodecs = KFSTR("kMDItemCodecs");
inline const KFStringRef kMDItemAudioBitRate = KFSTR("kMDItemAudioBitRate");
inline const KFStringRef kMDItemVideoBitRate = KFSTR("kMDItemVideoBitRate");
inline const KFStringRef kMDItemTotalBitRate = KFSTR("kMDItemTotalBitRate");
inline const KFStringRef kMDItemAudioSampleRate = KFSTR("kMDItemAudioSampleRate");
inline const KFStringRef kMDItemAudioChannelCount = KFSTR("kMDItemAudioChannelCount");
inline const KFStringRef kMDItemAudioTrackNumber = KFSTR("kMDItemAudioTrackNumber");
inline const KFStringRef kMDItemAlbum = KFSTR("kMDItemAlbum");
inline const KFStringRef kMDItemMusicalGenre = KFSTR("kMDItemMusicalGenre");
inline const KFStringRef kMDItemRecordingYear = KFSTR("kMDItemRecordingYear");
// IsContentAttribute lists its names by hand, so a constant added here is not treated as a content
// attribute until it is added there too.
inline const KFStringRef kMDItemTempo = KFSTR("kMDItemTempo");
