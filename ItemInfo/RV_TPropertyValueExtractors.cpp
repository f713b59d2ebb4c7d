/*
 * Turns selected nodes into the texts, dates and images that describe them: name, share owner,
 * kind, dates, short version and icon. An extractor reads properties from the nodes, condenses
 * them into one value, and names the property codes whose change makes that value stale. The date
 * extractors put their dates into an RV_TNodesAndValues and return what it offers for display. The
 * column preview variants reuse their base class and differ in the preview flag, or in prefetching
 * and the text for a missing value. An extractor that prefetches asks for it in init and again in
 * flush.
 */
#include "ItemInfo/RV_TPropertyValueExtractors.h"

#include "Cloud/NimbraSharing.h"
#include "ItemInfo/CommonIconImage.h"
#include "ItemInfo/RV_TNodesAndValues.h"
#include "ItemInfo/StIconFetcherHelper.h"
#include "ItemInfo/UGlimraAttribute.h"
#include "Nodes/TMDQueryAliasNode.h"
#include "Platform/Graphics/QOImage.h"
#include "Platform/Metadata/MDItemAttributes.h"
#include "Platform/Object/QODate.h"
#include "Platform/Object/QOKeyValueCoding.h"
#include "Platform/Object/QOKeyValueObserving.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Shared/TBaseFormatter.h"
#include "Shared/TDate.h"
#include "Shared/TString.h"
#include "Shared/Tavin/RV_TScreen.h"
#include "Shared/Tavin/TRelativeDates.h"

#include <memory>
#include <unordered_set>
#include <vector>

namespace {

constexpr LocalizationTable kMainTable = LocalizationTable(1);

TString Message(const char* key, size_t count, const TString& argument = TString::NotProvided()) {
    return TString::WithPluralRules(kMainTable, TString(key), int64_t(count), TAsNumber(), argument,
                                    TString::NotProvided(), TString::NotProvided(), TString::NotProvided());
}

TQORef<QOObject> DateObject(const UTCDateTime& utc) {
    return TQORef<QOObject>(
        QODate::dateWithTimeIntervalSinceReferenceDate(DateWithUTCDateTime(utc).AsAbsoluteTime()));
}

TQORef<QOObject> DistantPast() {
    return TQORef<QOObject>(QODate::distantPast());
}

// At least one node is not a remote place.
bool AnyNodeIsLocal(const TRENodeVector& nodes) {
    // An empty selection has no local node and gives false, so extractors that rely on this turn
    // it away.
    for (const TRENode& node : nodes)
        if (!node.NodeIsAny(kRemotePlaceNodeMask)) return true;
    return false;
}

// The creation and modification summaries: every node's date, or only the earliest and latest
// node's in the preview from 2001 nodes on (one pass, no sorting).
TQORef<RV_TNodesAndValues> DateSummary(const TRENodeVector& nodes, KFStringRef attribute, bool forPreview,
                                       UTCDateTime (TRENode::*dateOf)() const) {
    TQORef<RV_TNodesAndValues> summary =
        AdoptQORef((new RV_TNodesAndValues)->initWithAttribute_forPreview(TString(attribute), forPreview));
    // In a preview, 2000 nodes still hand over 2000 dates, while 2001 hand over just two. The
    // summary then knows only those two nodes and cannot be asked about the others.
    if (forPreview && nodes.size() >= 2001) {
        size_t earliest = 0, latest = 0;
        UTCDateTime earliestDate = (nodes[0].*dateOf)();
        UTCDateTime latestDate = earliestDate;
        for (size_t i = 0; i < nodes.size(); ++i) {
            const UTCDateTime date = (nodes[i].*dateOf)();
            // Both bounds start at node 0's date, so a date past the latest cannot also lie before
            // the earliest, and the else is enough. The strict comparisons keep the first node
            // among equal dates; if all dates match, both indexes stay 0.
            if (UTCCompare(date, latestDate) > 0) {
                latest = i;
                latestDate = date;
            } else if (UTCCompare(date, earliestDate) < 0) {
                earliest = i;
                earliestDate = date;
            }
        }
        summary->setValue_forNode(DateObject(earliestDate).get(), nodes[earliest]);
        summary->setValue_forNode(DateObject(latestDate).get(), nodes[latest]);
    } else {
        for (const TRENode& node : nodes)
            summary->setValue_forNode(DateObject((node.*dateOf)()).get(), node);
    }
    return summary;
}

} // namespace

QO_DEFINE_CLASS(RV_TPropertyNameExtractor, RV_IPropertyTextExtractor)
QO_END_CLASS
QO_DEFINE_CLASS(RV_TPropertyNimbraShareOwnerExtractor, RV_IPropertyTextExtractor)
QO_END_CLASS
QO_DEFINE_CLASS(RV_TPropertyKindExtractor, RV_IPropertyTextExtractor)
QO_END_CLASS
QO_DEFINE_CLASS(RV_TPropertyKindWithArchitectureExtractor, RV_TPropertyKindExtractor)
QO_END_CLASS
QO_DEFINE_CLASS(RV_TPropertyColumnPreviewKindExtractor, RV_TPropertyKindExtractor)
QO_END_CLASS
QO_DEFINE_CLASS(RV_IPropertyCreationDateExtractor, RV_IPropertyDateExtractor)
QO_END_CLASS
QO_DEFINE_CLASS(RV_TPropertyCreationDateExtractor, RV_IPropertyCreationDateExtractor)
QO_END_CLASS
QO_DEFINE_CLASS(RV_TPropertyColumnPreviewCreationDateExtractor, RV_TPropertyCreationDateExtractor)
QO_END_CLASS
QO_DEFINE_CLASS(RV_IPropertyModificationDateExtractor, RV_IPropertyDateExtractor)
QO_END_CLASS
QO_DEFINE_CLASS(RV_TPropertyModificationDateExtractor, RV_IPropertyModificationDateExtractor)
QO_END_CLASS
QO_DEFINE_CLASS(RV_TPropertyColumnPreviewModificationDateExtractor, RV_TPropertyModificationDateExtractor)
QO_END_CLASS
QO_DEFINE_CLASS(RV_IPropertyLastOpenedDateExtractor, RV_IPropertyDateExtractor)
QO_END_CLASS
QO_DEFINE_CLASS(RV_TPropertyLastOpenedDateExtractor, RV_IPropertyLastOpenedDateExtractor)
QO_END_CLASS
QO_DEFINE_CLASS(RV_TPropertyColumnPreviewLastOpenedDateExtractor, RV_TPropertyLastOpenedDateExtractor)
QO_END_CLASS
QO_DEFINE_CLASS(RV_TPropertyShortVersionExtractor, RV_IPropertyTextExtractor)
QO_END_CLASS
QO_DEFINE_CLASS(RV_TPropertyIconExtractor, RV_IPropertyImageExtractor)
QO_PROPERTY("darkBackground", darkBackground, setDarkBackground)
QO_PROPERTY("iconSize", iconSize, setIconSize)
QO_PROPERTY("scaleFactor", scaleFactor, setScaleFactor)
QO_DEPENDS_ON("imageSpec", "iconSize", "scaleFactor", "darkBackground")
QO_END_CLASS

// -- Name

TQORef<QOObject> RV_TPropertyNameExtractor::extractValueFromNodes(const TRENodeVector& nodes) {
    TString name;
    // Only a single node is named; for several, the message gets the count and an empty name.
    if (nodes.size() == 1) name = TMDQueryAliasNode::CannedSearchForNode(nodes[0]).Name();
    return TextValueObject(Message("IN3", nodes.size(), name));
}

bool RV_TPropertyNameExtractor::needsUpdateForProperty(OSType property) {
    return property == 'dnam' || property == 'hext' || property == 'pnam';
}

// -- Share owner

TQORef<QOObject> RV_TPropertyNimbraShareOwnerExtractor::extractValueFromNodes(const TRENodeVector& nodes) {
    // The set makes an owner of several nodes appear once: three nodes with two different owners
    // give two entries. A node without an owner string adds nothing.
    std::unordered_set<TString> owners;
    for (const TRENode& node : nodes)
        if (std::optional<TString> owner = NodeShareOwnerPersonString(node, 1)) owners.insert(*owner);
    return TextValueObject(ConcatenateWithSeparator(std::move(owners), ValueListSeparator()));
}

bool RV_TPropertyNimbraShareOwnerExtractor::needsUpdateForProperty(OSType property) {
    return property == 'ishp' || property == 'lsed' || property == 'lsme' || property == 'ubqt';
}

bool RV_TPropertyNimbraShareOwnerExtractor::isApplicableToNodes(const TRENodeVector& nodes) {
    if (!RV_IPropertyTextExtractor::isApplicableToNodes(nodes)) return false;
    for (const TRENode& node : nodes)
        if (!NodeIsShared(node, false)) return false;
    return true;
}

// -- Kind

TString RV_TPropertyKindExtractor::KindOfNodes(const TRENodeVector& nodes) {
    // One node has a kind text of its own; a missing one becomes an empty string, which the column
    // preview subclass replaces with the no-value text. An empty selection goes on to the counting
    // below with all counts at 0, so no message is made.
    if (nodes.size() == 1) return nodes[0].PropertyAsString('kipl').value_or(TString());
    size_t aliases = 0, applications = 0, documents = 0, folders = 0, volumes = 0;
    for (const TRENode& node : nodes) {
        // The mask joins the five bits tested below: 0x200000 + 0x80 + 0x40 + 0x10 + 0x4 =
        // 0x2000d4. The first test that matches counts the node, so the order matters when several
        // bits are set: 0xc0 is an application, not a document, and 0x200004 a volume, not a
        // folder. A node with none of the bits counts as a document.
        const uint64_t flags = node.NodeIs(0x2000d4);
        if (flags & 0x10)
            ++aliases;
        else if (flags & 0x40)
            ++applications;
        else if (flags & 0x80)
            ++documents;
        else if (flags & 0x4)
            ++volumes;
        else if (flags & 0x200000)
            ++folders;
        else
            ++documents;
    }
    std::vector<TString> messages;
    // The messages have a fixed order that differs from the tests above: folders come before
    // volumes. Two folders and one plain file give I_DOC with 1, then I_FOL with 2; a count of 0
    // gives no message.
    if (aliases) messages.push_back(Message("I_ALI", aliases));
    if (applications) messages.push_back(Message("I_APP", applications));
    if (documents) messages.push_back(Message("I_DOC", documents));
    if (folders) messages.push_back(Message("I_FOL", folders));
    if (volumes) messages.push_back(Message("I_VOL", volumes));
    return ConcatenateWithSeparator(std::move(messages), ValueListSeparator());
}

TQORef<QOObject> RV_TPropertyKindExtractor::extractValueFromNodes(const TRENodeVector& nodes) {
    return TextValueObject(KindOfNodes(nodes));
}

bool RV_TPropertyKindExtractor::needsUpdateForProperty(OSType property) {
    return property == 'kipl';
}

TQORef<QOObject>
RV_TPropertyKindWithArchitectureExtractor::extractValueFromNodes(const TRENodeVector& nodes) {
    // Applications here are desktop entries, whose URLs carry no description with processor
    // platforms: the URL has no such resource, and the plain kind is the value.
    return RV_TPropertyKindExtractor::extractValueFromNodes(nodes);
}

bool RV_TPropertyKindWithArchitectureExtractor::needsUpdateForProperty(OSType property) {
    return property == 'kind' || property == 'kipl';
}

RV_IPropertyValueExtractor* RV_TPropertyColumnPreviewKindExtractor::init() {
    RV_TPropertyKindExtractor::init();
    setShouldPrefetchValue(true);
    return this;
}

void RV_TPropertyColumnPreviewKindExtractor::prefetchValueOnSecondaryThread_cancelled(
    const TRENodeVector& nodes, const std::atomic<bool>* cancelled) {
    // Only the single-node branch of KindOfNodes reads 'kipl'; several nodes are counted by their
    // flags, so there is nothing to fetch ahead for them. The synchronous read takes place on the
    // prefetch thread.
    if (nodes.size() != 1 || (cancelled && cancelled->load())) return;
    (void)nodes[0].PropertyAsStringSync('kipl');
}

TQORef<QOObject> RV_TPropertyColumnPreviewKindExtractor::extractValueFromNodes(const TRENodeVector& nodes) {
    TString kind = KindOfNodes(nodes);
    // Unlike in the base class, an empty kind is not shown as blank but as the no-value text.
    if (kind.Length() == 0) return defaultValue();
    return TextValueObject(kind);
}

TQORef<QOObject> RV_TPropertyColumnPreviewKindExtractor::defaultValue() {
    return TextValueObject(NoValueString());
}

void RV_TPropertyColumnPreviewKindExtractor::flush() {
    RV_TPropertyKindExtractor::flush();
    setShouldPrefetchValue(true);
}

// -- Creation dates

TQORef<QOObject> RV_IPropertyCreationDateExtractor::extractValueFromNodes(const TRENodeVector& nodes) {
    return summaryOfNodes(nodes)->objectForDisplay();
}

TQORef<RV_TNodesAndValues> RV_IPropertyCreationDateExtractor::summaryOfNodes(const TRENodeVector& nodes) {
    return DateSummary(nodes, kMDItemUserCreatedDate, forPreview(), &TRENode::GetCreationDate);
}

TQORef<QOObject> RV_IPropertyCreationDateExtractor::defaultValue() {
    return DistantPast();
}

bool RV_IPropertyCreationDateExtractor::needsUpdateForProperty(OSType property) {
    return property == 'ascd';
}

bool RV_TPropertyCreationDateExtractor::isApplicableToNodes(const TRENodeVector& nodes) {
    // The base rule alone is not enough: a selection of nothing but remote places is refused,
    // while one local node among them lets the whole selection pass.
    return RV_IPropertyCreationDateExtractor::isApplicableToNodes(nodes) && AnyNodeIsLocal(nodes);
}

RV_IPropertyValueExtractor* RV_TPropertyColumnPreviewCreationDateExtractor::init() {
    RV_TPropertyCreationDateExtractor::init();
    setForPreview(true);
    return this;
}

// -- Modification dates

TQORef<QOObject> RV_IPropertyModificationDateExtractor::extractValueFromNodes(const TRENodeVector& nodes) {
    return summaryOfNodes(nodes)->objectForDisplay();
}

TQORef<RV_TNodesAndValues> RV_IPropertyModificationDateExtractor::summaryOfNodes(const TRENodeVector& nodes) {
    return DateSummary(nodes, kMDItemUserModifiedDate, forPreview(), &TRENode::GetModificationDate);
}

TQORef<QOObject> RV_IPropertyModificationDateExtractor::defaultValue() {
    return DistantPast();
}

bool RV_IPropertyModificationDateExtractor::needsUpdateForProperty(OSType property) {
    return property == 'modd';
}

bool RV_IPropertyModificationDateExtractor::isApplicableToNodes(const TRENodeVector& nodes) {
    // The base class is not asked: the mask alone decides, one excluded node turns the selection
    // away, and an empty one passes. The subclass below adds the tests for an empty selection and
    // for local nodes.
    for (const TRENode& node : nodes)
        if (node.NodeIsAny(kModificationExcludedNodeMask)) return false;
    return true;
}

bool RV_TPropertyModificationDateExtractor::isApplicableToNodes(const TRENodeVector& nodes) {
    return RV_IPropertyModificationDateExtractor::isApplicableToNodes(nodes) && !nodes.empty() &&
           AnyNodeIsLocal(nodes);
}

RV_IPropertyValueExtractor* RV_TPropertyColumnPreviewModificationDateExtractor::init() {
    RV_TPropertyModificationDateExtractor::init();
    setForPreview(true);
    return this;
}

// -- Last-opened dates

RV_IPropertyValueExtractor* RV_IPropertyLastOpenedDateExtractor::init() {
    RV_IPropertyDateExtractor::init();
    setShouldPrefetchValue(true);
    return this;
}

void RV_IPropertyLastOpenedDateExtractor::prefetchValueOnSecondaryThread_cancelled(
    const TRENodeVector& nodes, const std::atomic<bool>* cancelled) {
    // Only the first node's date is fetched ahead; extraction reads the dates of all nodes itself.
    // The flag is checked once, since there is a single read to skip.
    if (nodes.empty() || (cancelled && cancelled->load())) return;
    (void)nodes[0].PropertyAsKFAbsoluteTime('ludt');
}

TQORef<QOObject> RV_IPropertyLastOpenedDateExtractor::extractValueFromNodes(const TRENodeVector& nodes) {
    auto allNodes = std::make_shared<TRENodeSet>(nodes.begin(), nodes.end());
    TQORef<RV_TNodesAndValues> summary = AdoptQORef(
        (new RV_TNodesAndValues)
            ->initWithAttribute_allNodes_forPreview(TString(kMDItemLastUsedDate), allNodes, forPreview()));
    for (const TRENode& node : nodes)
        summary->setValue_forNode(DateObject(node.GetLastUsedDate()).get(), node);
    return summary->objectForDisplay();
}

TQORef<QOObject> RV_IPropertyLastOpenedDateExtractor::defaultValue() {
    return DistantPast();
}

bool RV_IPropertyLastOpenedDateExtractor::needsUpdateForProperty(OSType property) {
    return property == 'modd' || property == 'ludt';
}

void RV_IPropertyLastOpenedDateExtractor::flush() {
    RV_IPropertyDateExtractor::flush();
    setShouldPrefetchValue(true);
}

bool RV_TPropertyLastOpenedDateExtractor::isApplicableToNodes(const TRENodeVector& nodes) {
    // In the preview 500 nodes are still accepted and 501 are not. The count limits the work,
    // because extraction reads and records a date for each node and has no shortcut like the one
    // in DateSummary. Testing it first also spares the walks over a large selection.
    if (forPreview() && nodes.size() > 500) return false;
    return RV_IPropertyLastOpenedDateExtractor::isApplicableToNodes(nodes) && AnyNodeIsLocal(nodes);
}

RV_IPropertyValueExtractor* RV_TPropertyColumnPreviewLastOpenedDateExtractor::init() {
    RV_TPropertyLastOpenedDateExtractor::init();
    setForPreview(true);
    return this;
}

// -- Short version

TQORef<QOObject> RV_TPropertyShortVersionExtractor::extractValueFromNodes(const TRENodeVector& nodes) {
    if (nodes.empty()) return defaultValue();
    const TRENode& node = nodes[0];
    TString text;
    if (node.IsVolume()) {
        text = node.PropertyAsString('sybv').value_or(TString());
    } else {
        const TString shortVersion = node.PropertyAsString('shvr').value_or(TString());
        const TString systemVersion = node.PropertyAsString('syvr').value_or(TString());
        // The ! applies to the length before the comparison: a length of 5 gives false, and false
        // == 0 is true, so each test means that the text is not empty. With both versions present,
        // the short one goes on the first line and the system one on the second; with only one,
        // that one stands alone.
        if (!shortVersion.Length() == 0 && !systemVersion.Length() == 0)
            text = ConcatenateWithSeparator(std::vector<TString>{shortVersion, systemVersion}, TString("\n"));
        else if (!shortVersion.Length() == 0)
            text = shortVersion;
        else
            text = systemVersion;
    }
    // An application without a version gets the no-value text; for other nodes the text stays
    // empty.
    if (text.Length() == 0 && node.IsApplication()) return TextValueObject(NoValueString());
    return TextValueObject(text);
}

bool RV_TPropertyShortVersionExtractor::needsUpdateForProperty(OSType property) {
    return property == 'shvr' || property == 'sybv' || property == 'syvr';
}

bool RV_TPropertyShortVersionExtractor::isApplicableToNodes(const TRENodeVector& nodes) {
    // The mask joins two flags, 0x4000 and 0x10, the bit that the kind count takes for an alias;
    // either one is enough to refuse the node.
    return nodes.size() == 1 && !nodes[0].NodeIsAny(0x4010);
}

// -- Icon

RV_IPropertyValueExtractor* RV_TPropertyIconExtractor::init() {
    RV_IPropertyImageExtractor::init();
    // The fields are set directly rather than through the setters, so no change is announced while
    // the object is being set up, and no subclass override of setIconSize runs.
    _iconSize = 32.0;
    _scaleFactor = RV_TScreen::primaryScreenGXScaleFactor();
    _darkBackground = AppUsesDarkBackground();
    return this;
}

TQORef<QOObject> RV_TPropertyIconExtractor::extractValueFromNodes(const TRENodeVector& nodes) {
    // This is a scoped object: it lives through the image lookup below and ends when the method
    // returns, so it must stay a named local.
    StIconFetcherHelper noMainThreadFetching;
    if (QOImage* image = CommonIconImage(nodes, imageSpec(), true, 100)) return TQORef<QOObject>(image);
    return defaultValue();
}

bool RV_TPropertyIconExtractor::needsUpdateForProperty(OSType property) {
    switch (property) {
    case 'aslk':
    case 'cicn':
    case 'dnam':
    case 'icon':
    case 'inpr':
    case 'pnam':
    case 'usac':
        return true;
    default:
        return false;
    }
}

void RV_TPropertyIconExtractor::setDarkBackground(bool flag) {
    // Assigning inside the block lets observers of this key be told of the change; imageSpec is
    // declared as depending on the key, so its observers are included. The key has to match the
    // name given in the class's property list.
    QOChangeValueForKey(this, QOSTR("darkBackground"), [&] { _darkBackground = flag; });
}

void RV_TPropertyIconExtractor::setIconSize(double size) {
    // A change is announced even when the size is the same; RV_TPropertyThumbnailExtractor filters
    // that case out in its override before it calls this.
    QOChangeValueForKey(this, QOSTR("iconSize"), [&] { _iconSize = size; });
}

void RV_TPropertyIconExtractor::setScaleFactor(double scale) {
    QOChangeValueForKey(this, QOSTR("scaleFactor"), [&] { _scaleFactor = scale; });
}

IconImageSpec RV_TPropertyIconExtractor::imageSpec() const {
    IconImageSpec spec;
    spec.size = _iconSize;
    spec.scale = _scaleFactor;
    spec.darkBackground = _darkBackground ? 1 : 0;
    spec.isTemplate = 0;
    return spec;
}
