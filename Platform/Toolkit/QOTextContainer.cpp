/*
 * Keeps the size and line limits that a layout manager fills with text, and tells that manager
 * when one of them really changes. Sizes and padding are brought into range before they are
 * compared, so a repeated value sends no notice. The tracking flags and the text view are stored
 * without one.
 */
#include "Platform/Toolkit/QOTextContainer.h"

#include "Platform/Toolkit/QOLayoutManager.h"
#include "Platform/Toolkit/QOTextStorage.h"
#include "Platform/Toolkit/QOTextView.h"

#include <algorithm>
#include <cmath>

QO_DEFINE_CLASS(QOTextContainer, QOObject)
QO_END_CLASS

QOTextContainer::~QOTextContainer() = default;

QOTextContainer* QOTextContainer::init() {
    return this;
}

QOTextContainer* QOTextContainer::initWithSize(QOSize size) {
    setSize(size);
    return this;
}

void QOTextContainer::changed() {
    if (fLayoutManager) fLayoutManager->textContainerChangedGeometry(this);
}

void QOTextContainer::setSize(QOSize size) {
    // Each side ends up within 0 to 1.0e7: 2.0e7 becomes 1.0e7, while -3, NaN and infinity become
    // 0. NaN never equals itself, so letting it through would make every repeat look like a
    // change.
    auto fix = [](double v) {
        return std::isfinite(v) && v > 0 ? std::min(v, kQOTextContainerUnlimited) : 0.0;
    };
    size = {fix(size.width), fix(size.height)};
    if (size.width == fSize.width && size.height == fSize.height) return;
    fSize = size;
    changed();
}

void QOTextContainer::setLineFragmentPadding(double padding) {
    padding = std::isfinite(padding) && padding > 0 ? padding : 0;
    if (padding == fLineFragmentPadding) return;
    fLineFragmentPadding = padding;
    changed();
}

void QOTextContainer::setWidthTracksTextView(bool flag) {
    fWidthTracksTextView = flag;
}

void QOTextContainer::setHeightTracksTextView(bool flag) {
    fHeightTracksTextView = flag;
}

void QOTextContainer::setMaximumNumberOfLines(size_t lines) {
    if (lines == fMaximumNumberOfLines) return;
    fMaximumNumberOfLines = lines;
    changed();
}

void QOTextContainer::setLineBreakMode(QOLineBreakMode mode) {
    if (mode == fLineBreakMode) return;
    fLineBreakMode = mode;
    changed();
}

void QOTextContainer::setTextView(QOTextView* view) {
    fTextView = view;
}

void QOTextContainer::replaceLayoutManager(QOLayoutManager* manager) {
    if (!manager || manager == fLayoutManager) return;
    // Leaving the old manager can drop the last reference to this container, and leaving the
    // storage the last one to that manager, so both are held to the end.
    QOStrong<QOTextContainer> keep(this);
    QOStrong<QOLayoutManager> keepNew(manager);
    QOLayoutManager* old = fLayoutManager;
    QOStrong<QOLayoutManager> keepOld(old);
    QOTextStorage* storage = old ? old->textStorage() : nullptr;
    if (old) {
        const auto& list = old->_textContainers();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].get() == this) {
                // The removal alters the list being walked, so the loop must stop here.
                old->removeTextContainerAtIndex(i);
                break;
            }
    }
    manager->addTextContainer(this);
    // Without an old manager there is no storage to move, and the container is just added.
    if (storage) {
        storage->removeLayoutManager(old);
        storage->addLayoutManager(manager);
    }
}
