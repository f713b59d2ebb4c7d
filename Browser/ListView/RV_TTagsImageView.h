// The colours of an item's tags as small overlapping circles, the first at the trailing side.
// UpdateTagsImageViewInView adds the view to a host when an item has tags, updates it in one
// batch, and removes it when the tags are gone; the host constrains it. Main thread only.
#pragma once

#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TImageView.h"

#include <cstdint>
#include <vector>

class QOView;

class RV_TTagsImageView : public RV_TImageView {
    QO_CLASS(RV_TTagsImageView, RV_TImageView)
public:
    // Background style 0, no drops, the image at the trailing side, scaled proportionally.
    void initCommon() override;

    const std::vector<int32_t>& tags() const { return _tags; }
    void setTags(const std::vector<int32_t>& tags);
    bool isDimmed() const { return _dimmed; }
    void setDimmed(bool flag);
    bool isInBatchUpdate() const { return _inBatchUpdate; }
    void setInBatchUpdate(bool flag);
    int64_t backgroundStyle() const { return _backgroundStyle; }
    void setBackgroundStyle(int64_t style);
    // The row's style is the emphasized one of a selected row.
    bool isSelected() const { return _backgroundStyle == 1; }

    void updateTagsImage();

    // Tests: how many composite images were asked for.
    int _imageBuildsForTesting() const { return fImageBuilds; }

protected:
    ~RV_TTagsImageView() override = default;

    std::vector<int32_t> _tags;
    bool _dimmed = false;
    bool _inBatchUpdate = false;
    int64_t _backgroundStyle = 0;
    int fImageBuilds = 0;
};

void UpdateTagsImageViewInView(QOView* host, TQORef<RV_TTagsImageView>& tagsView,
                               const std::vector<int32_t>& tags, int64_t backgroundStyle, bool dimmed);
