// The titles of cloud folders in menus: the local Desktop and Documents folders and their cloud
// namesakes told apart by a grey suffix, and the title of a top-level folder of the cloud drive.
// Any thread (the string tables are read-only once loaded).
#pragma once

#include "Nodes/TRENode.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"

#include <vector>

// The name followed by the grey suffix of "NE85.1" (in the cloud) or "NE84" (local); the name
// keeps no attributes of its own.
TQORef<QOMutableAttributedString> AttributedTextWithGrayLocalOrNimbraSuffix(const TString& name,
                                                                            bool inCloud);

// The title of a top-level folder of the cloud drive: its display name. There is no cloud drive
// here, so no location suffix is added.
TQORef<QOMutableAttributedString> AttributedTitleForOriginalNimbraContainer(const TRENode& node);

// The cloud-document library's display metadata of a URL's path components: one entry per
// component, the volume's first and the URL's own last. The library does not exist here, so
// the list is empty unless a test sets the answer.
struct TNimbraPathComponent {
    TString displayName;
    TQORef<QOURL> url;
    TQORef<QOImage> icon;
};
std::vector<TNimbraPathComponent> NimbraPathComponentDisplayMetadata(QOURL* url, unsigned options);
// Tests: the answer for every URL (null restores the empty one).
void SetNimbraPathComponentDisplayMetadataForTesting(std::vector<TNimbraPathComponent> (*answer)(QOURL* url));
