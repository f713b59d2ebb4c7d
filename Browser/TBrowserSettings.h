// The browser settings records: plain values of one view's settings, built with their defaults
// and then filled from the legacy view options (StandardViewOptions). Every setter answers
// whether the stored value changed; the trailing boolean some setters take has no effect.
// Also the converters between nodes, bookmark data and alias records that a background picture
// needs.
#pragma once

#include "Browser/ColumnDesc.h"
#include "Browser/DataSource/TSortBy.h"
#include "Browser/TSettingsDict.h"
#include "Nodes/TNodeAliasData.h"
#include "Nodes/TRENode.h"
#include "Platform/Object/QOGeometry.h"

#include <cstdint>
#include <vector>

namespace Browser {

constexpr RGBColor kDefaultBackgroundColor = {0xFFFF, 0xFFFF, 0xFFFF};

// The background choice of the view-options panel: 0 default, 1 colour, 2 picture.
enum class BackgroundType : int { kDefault = 0, kColor = 1, kPicture = 2 };
inline BackgroundType IntToBackgroundType(int value) {
    return value >= 0 && value <= 2 ? static_cast<BackgroundType>(value) : BackgroundType::kDefault;
}
inline int BackgroundTypeToInt(BackgroundType type) {
    return static_cast<int>(type);
}

class IBrowserSettings {
public:
    virtual ~IBrowserSettings() = default;
    virtual void SettingsChanged() {}
};

class IBackgroundSettings {
public:
    virtual ~IBackgroundSettings() = default;
    virtual void GetDefaultBackgroundColor(RGBColor& out) const = 0;
    virtual bool DefaultBackgroundEnabled() const = 0;
    virtual bool EnableDefaultBackground(bool = false) = 0;
    virtual bool GetBackgroundColor(RGBColor& out) const = 0;
    virtual bool SetBackgroundColor(const RGBColor& colour, bool = false) = 0;
    virtual bool GetBackgroundPicture(TRENode& node, unsigned char& flags) const = 0;
    virtual bool SetBackgroundPicture(const TRENode& node, unsigned char flags, bool = false) = 0;
    virtual unsigned char GetBackgroundFlags() const = 0;
    virtual bool SetBackgroundFlags(unsigned char flags, bool = false) = 0;
};

class IIconBrowserSettings : public IBrowserSettings, public IBackgroundSettings {
public:
    static constexpr TSortBy kDefaultSortBy = 'none';

    virtual bool SetDefaultIconSize(int size, bool = false) = 0;
    virtual unsigned int GetDefaultIconSize() const = 0;
    virtual bool SetDefaultGridSpacing(unsigned int spacing, bool = false) = 0;
    virtual unsigned int GetDefaultGridSpacing() const = 0;
    virtual bool SetIconSortBy(TSortBy sortBy) = 0;
    virtual TSortBy GetIconSortBy() const = 0;
    virtual bool SetPropertiesLocation(unsigned int location) = 0;
    virtual unsigned int GetPropertiesLocation() const = 0;
    virtual bool SetShowIconThumbnails(bool show) = 0;
    virtual bool GetShowIconThumbnails() const = 0;
    virtual bool SetViewMoreInfo(bool show) = 0;
    virtual bool GetViewMoreInfo() const = 0;
    virtual bool SetGridOffset(const QOPoint& offset) = 0;
    virtual QOPoint GetGridOffset() const = 0;
    virtual bool SetFontSize(short size) = 0;
    virtual short FontSize() const = 0;
};

class TIconBrowserSettings : public IIconBrowserSettings {
public:
    // The defaults, then the legacy global icon options.
    TIconBrowserSettings();

    bool SetDefaultIconSize(int size, bool = false) override; // clamped to 16 … 512
    unsigned int GetDefaultIconSize() const override { return fIconSize; }
    bool SetDefaultGridSpacing(unsigned int spacing, bool = false) override; // 1 … 100
    unsigned int GetDefaultGridSpacing() const override { return fGridSpacing; }
    bool SetIconSortBy(TSortBy sortBy) override;
    TSortBy GetIconSortBy() const override { return fSortBy; }
    bool SetPropertiesLocation(unsigned int location) override;
    unsigned int GetPropertiesLocation() const override { return fPropertiesLocation; }
    bool SetShowIconThumbnails(bool show) override;
    bool GetShowIconThumbnails() const override { return fShowIconThumbnails; }
    bool SetViewMoreInfo(bool show) override;
    bool GetViewMoreInfo() const override { return fViewMoreInfo; }
    bool SetGridOffset(const QOPoint& offset) override;
    QOPoint GetGridOffset() const override { return fGridOffset; }
    bool SetFontSize(short size) override;
    short FontSize() const override { return fFontSize; }

    void GetDefaultBackgroundColor(RGBColor& out) const override { out = kDefaultBackgroundColor; }
    bool EnableDefaultBackground(bool = false) override;
    bool DefaultBackgroundEnabled() const override { return !fCustomBackground; }
    bool SetBackgroundColor(const RGBColor& colour, bool = false) override;
    bool GetBackgroundColor(RGBColor& out) const override;
    bool SetBackgroundPicture(const TRENode& node, unsigned char flags, bool = false) override;
    bool GetBackgroundPicture(TRENode& node, unsigned char& flags) const override;
    bool SetBackgroundFlags(unsigned char flags, bool = false) override;
    unsigned char GetBackgroundFlags() const override { return fBackgroundFlags; }

private:
    uint32_t fIconSize = 64;
    uint32_t fGridSpacing = 54;
    TSortBy fSortBy = kDefaultSortBy;
    uint32_t fPropertiesLocation = 'botm';
    bool fShowIconThumbnails = true;
    bool fViewMoreInfo = false;
    QOPoint fGridOffset;
    int16_t fFontSize = 12;
    bool fCustomBackground = false;
    bool fHasBackgroundColor = false;
    bool fHasBackgroundPicture = false;
    RGBColor fBackgroundColor = kDefaultBackgroundColor;
    TRENode fBackgroundPicture;
    uint8_t fBackgroundFlags = 0;
};

class TListBrowserSettings : public IBrowserSettings {
public:
    static constexpr TSortBy kDefaultSortColumn = 'dnam';

    // The defaults, then the legacy global list options.
    TListBrowserSettings();

    virtual bool SetIconSize(int size);
    virtual bool SetFontSize(short size);
    virtual bool SetSortColumn(TSortBy column);
    virtual bool SetColumns(const std::vector<ColumnDesc>& columns);
    virtual bool SetUseRelativeDates(bool use);
    virtual bool SetCalculateFolderSizes(bool calculate);
    virtual bool SetShowIconThumbnails(bool show);
    virtual unsigned long GetColumnCount() const { return fColumns.size(); }
    virtual bool SetColumnVisibility(TSortBy sortBy, bool visible);
    // Moves the column to `index`, counted among the other columns.
    virtual bool SetColumnIndex(TSortBy sortBy, unsigned long index);

    int32_t fIconSize = 16;
    int16_t fFontSize = 13;
    TSortBy fSortColumn = kDefaultSortColumn;
    std::vector<ColumnDesc> fColumns;
    bool fUseRelativeDates = true;
    bool fCalculateFolderSizes = false;
    bool fShowIconThumbnails = true;
};

class TColumnBrowserSettings {
public:
    static constexpr TSortBy kDefaultSortBy = 'dnam';
};

} // namespace Browser

// Bookmark data of a node (owned by the caller), and the node it resolves to. The bookmark form
// is the node's file URL text; null for the nil node.
KFDataRef CreateBookmarkDataFromNode(const TRENode& node);
TRENode NodeFromBookmarkData(KFDataRef data);
