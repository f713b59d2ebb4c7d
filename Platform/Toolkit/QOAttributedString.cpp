#include "Platform/Toolkit/QOAttributedString.h"

#include "Platform/Object/QONull.h"
#include "Platform/Toolkit/QOTextStorage.h"

#include <algorithm>

QO_DEFINE_CLASS(QOAttributedString, QOObject)
QO_METHOD(string, "string")
QO_METHOD(length, "length")
QO_END_CLASS

QO_DEFINE_CLASS(QOMutableAttributedString, QOAttributedString)
QO_METHOD(beginEditing, "beginEditing")
QO_METHOD(endEditing, "endEditing")
QO_END_CLASS

namespace {

bool SameAttributes(const QODictionary* a, const QODictionary* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return a->isEqualToDictionary(b);
}

bool SameValue(const QOObject* a, const QOObject* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return a->isEqual(b);
}

// A range clamped to a text of `length` units: [loc, end).
void Clamp(QORange range, size_t length, size_t* loc, size_t* end) {
    *loc = std::min<size_t>(range.location, length);
    const size_t len = std::min<size_t>(range.length, length - *loc);
    *end = *loc + len;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// QOAttributedString

QOAttributedString::QOAttributedString() = default;
QOAttributedString::~QOAttributedString() = default;

QODictionary* QOAttributedString::EmptyAttributes() {
    static QODictionary* const sEmpty = [] {
        QODictionary* d = QODictionary::dictionary();
        d->retain();
        d->makeImmortal();
        return d;
    }();
    return sEmpty;
}

QOStrong<QODictionary> QOAttributedString::RunAttributes(const QODictionary* attributes) {
    if (!attributes || attributes->count() == 0) return EmptyAttributes();
    if (!attributes->isMutable()) return const_cast<QODictionary*>(attributes);
    return QOStrong<QODictionary>::Adopt(static_cast<QODictionary*>(attributes->copy()));
}

QOAttributedString* QOAttributedString::init() {
    fString = QOString::emptyString();
    return this;
}

QOAttributedString* QOAttributedString::initWithString(const QOString* string) {
    return initWithString_attributes(string, nullptr);
}

QOAttributedString* QOAttributedString::initWithString_attributes(const QOString* string,
                                                                  const QODictionary* attributes) {
    fString = QOStrong<QOString>::Adopt(string ? string->copyString() : QOString::emptyString());
    fRuns.clear();
    if (fString->length()) fRuns.push_back({fString->length(), RunAttributes(attributes)});
    return this;
}

QOAttributedString* QOAttributedString::initWithAttributedString(const QOAttributedString* other) {
    copyContentsFrom(other);
    return this;
}

void QOAttributedString::copyContentsFrom(const QOAttributedString* other) {
    const QOString* text = other ? other->string() : nullptr;
    fString = QOStrong<QOString>::Adopt(text ? text->copyString() : QOString::emptyString());
    fRuns = other ? other->fRuns : std::vector<Run>{};
}

size_t QOAttributedString::_runIndexAt(size_t index) const {
    auto it =
        std::upper_bound(fRuns.begin(), fRuns.end(), index, [](size_t i, const Run& r) { return i < r.end; });
    return static_cast<size_t>(it - fRuns.begin());
}

QODictionary* QOAttributedString::attributesAtIndex_effectiveRange(size_t index, QORange* range) const {
    const size_t n = length();
    const size_t i = _runIndexAt(index);
    if (index >= n || i >= fRuns.size()) {
        if (range) *range = {n, 0};
        return nullptr;
    }
    if (range) {
        const size_t start = i ? fRuns[i - 1].end : 0;
        *range = {start, fRuns[i].end - start};
    }
    return fRuns[i].attributes.get();
}

QODictionary* QOAttributedString::attributesAtIndex_longestEffectiveRange_inRange(size_t index,
                                                                                  QORange* range,
                                                                                  QORange rangeLimit) const {
    QORange r{0, 0};
    QODictionary* d = attributesAtIndex_effectiveRange(index, &r);
    if (range) {
        if (!d) {
            *range = r;
        } else {
            const size_t lo = std::max<size_t>(r.location, rangeLimit.location);
            const size_t hi = std::min<size_t>(QOMaxRange(r), QOMaxRange(rangeLimit));
            *range = hi > lo ? QORange{lo, hi - lo} : QORange{index, 0};
        }
    }
    return d;
}

QOObject* QOAttributedString::attribute_atIndex_effectiveRange(const QOString* name, size_t index,
                                                               QORange* range) const {
    QODictionary* d = attributesAtIndex_effectiveRange(index, range);
    return d && name ? d->objectForKey(name) : nullptr;
}

QOObject* QOAttributedString::attribute_atIndex_longestEffectiveRange_inRange(const QOString* name,
                                                                              size_t index, QORange* range,
                                                                              QORange rangeLimit) const {
    const size_t n = length();
    const size_t i = _runIndexAt(index);
    if (index >= n || i >= fRuns.size()) {
        if (range) *range = {n, 0};
        return nullptr;
    }
    QOObject* value = name ? fRuns[i].attributes->objectForKey(name) : nullptr;
    if (range) {
        const size_t limitLo = std::min<size_t>(rangeLimit.location, n);
        const size_t limitHi = std::min<size_t>(QOMaxRange(rangeLimit), n);
        size_t first = i, last = i;
        while (first > 0 && (first ? fRuns[first - 1].end : 0) > limitLo &&
               SameValue(fRuns[first - 1].attributes->objectForKey(name), value))
            --first;
        while (last + 1 < fRuns.size() && fRuns[last].end < limitHi &&
               SameValue(fRuns[last + 1].attributes->objectForKey(name), value))
            ++last;
        size_t lo = first ? fRuns[first - 1].end : 0;
        size_t hi = fRuns[last].end;
        lo = std::max(lo, limitLo);
        hi = std::min(hi, limitHi);
        *range = hi > lo ? QORange{lo, hi - lo} : QORange{index, 0};
    }
    return value;
}

void QOAttributedString::enumerateAttributesInRange_options_usingBlock(
    QORange range, QOAttributedStringEnumerationOptions options,
    const std::function<void(QODictionary*, QORange, bool*)>& block) const {
    size_t loc = 0, end = 0;
    Clamp(range, length(), &loc, &end);
    if (loc >= end || !block) return;
    std::vector<std::pair<QORange, QODictionary*>> pieces;
    for (size_t i = _runIndexAt(loc); i < fRuns.size(); ++i) {
        const size_t s = std::max(loc, i ? fRuns[i - 1].end : 0);
        const size_t e = std::min(end, fRuns[i].end);
        if (s >= e) break;
        pieces.push_back({{s, e - s}, fRuns[i].attributes.get()});
    }
    if (options & QOAttributedStringEnumerationReverse) std::reverse(pieces.begin(), pieces.end());
    bool stop = false;
    for (auto& [r, d] : pieces) {
        block(d, r, &stop);
        if (stop) break;
    }
}

void QOAttributedString::enumerateAttribute_inRange_options_usingBlock(
    const QOString* name, QORange range, QOAttributedStringEnumerationOptions options,
    const std::function<void(QOObject*, QORange, bool*)>& block) const {
    size_t loc = 0, end = 0;
    Clamp(range, length(), &loc, &end);
    if (loc >= end || !block) return;
    std::vector<std::pair<QORange, QOObject*>> pieces;
    const bool merge = !(options & QOAttributedStringEnumerationLongestEffectiveRangeNotRequired);
    for (size_t i = _runIndexAt(loc); i < fRuns.size(); ++i) {
        const size_t s = std::max(loc, i ? fRuns[i - 1].end : 0);
        const size_t e = std::min(end, fRuns[i].end);
        if (s >= e) break;
        QOObject* v = name ? fRuns[i].attributes->objectForKey(name) : nullptr;
        if (merge && !pieces.empty() && SameValue(pieces.back().second, v))
            pieces.back().first.length = e - pieces.back().first.location;
        else
            pieces.push_back({{s, e - s}, v});
    }
    if (options & QOAttributedStringEnumerationReverse) std::reverse(pieces.begin(), pieces.end());
    bool stop = false;
    for (auto& [r, v] : pieces) {
        block(v, r, &stop);
        if (stop) break;
    }
}

QOAttributedString* QOAttributedString::attributedSubstringFromRange(QORange range) const {
    size_t loc = 0, end = 0;
    Clamp(range, length(), &loc, &end);
    QOAttributedString* sub = (new QOAttributedString)->init();
    sub->fString = fString->substringWithRange({loc, end - loc});
    for (size_t i = _runIndexAt(loc); i < fRuns.size() && loc < end; ++i) {
        const size_t s = std::max(loc, i ? fRuns[i - 1].end : 0);
        const size_t e = std::min(end, fRuns[i].end);
        if (s >= e) break;
        sub->fRuns.push_back({e - loc, fRuns[i].attributes});
    }
    return static_cast<QOAttributedString*>(sub->autorelease());
}

bool QOAttributedString::isEqualToAttributedString(const QOAttributedString* other) const {
    if (other == this) return true;
    if (!other) return false;
    if (!fString->isEqualToString(other->string())) return false;
    if (fRuns.size() != other->fRuns.size()) return false;
    for (size_t i = 0; i < fRuns.size(); ++i) {
        if (fRuns[i].end != other->fRuns[i].end) return false;
        if (!SameAttributes(fRuns[i].attributes.get(), other->fRuns[i].attributes.get())) return false;
    }
    return true;
}

bool QOAttributedString::isEqual(const QOObject* other) const {
    if (!other || !other->isKindOfClass(QOAttributedString::Class())) return false;
    return isEqualToAttributedString(static_cast<const QOAttributedString*>(other));
}

size_t QOAttributedString::hash() const {
    return fString->hash() ^ (fRuns.size() << 7);
}

QOObject* QOAttributedString::copy() const {
    if (!isKindOfClass(QOMutableAttributedString::Class())) return retain();
    QOAttributedString* c = (new QOAttributedString)->init();
    c->copyContentsFrom(this);
    return c;
}

QOObject* QOAttributedString::mutableCopy() const {
    return (new QOMutableAttributedString)->initWithAttributedString(this);
}

void QOAttributedString::mergeRunsAround(size_t firstRun, size_t lastRun) {
    if (fRuns.empty()) return;
    size_t i = firstRun ? firstRun - 1 : 0;
    size_t stop = std::min(lastRun + 1, fRuns.size() - 1);
    while (i < stop && i + 1 < fRuns.size()) {
        if (SameAttributes(fRuns[i].attributes.get(), fRuns[i + 1].attributes.get())) {
            fRuns[i].end = fRuns[i + 1].end;
            fRuns.erase(fRuns.begin() + static_cast<long>(i) + 1);
            if (stop) --stop;
        } else {
            ++i;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// QOMutableAttributedString

QOMutableAttributedString::QOMutableAttributedString() = default;
QOMutableAttributedString::~QOMutableAttributedString() = default;

QOMutableAttributedString* QOMutableAttributedString::init() {
    fString = QOStrong<QOString>::Adopt(QOMutableString::newMutableString());
    return this;
}

QOMutableAttributedString* QOMutableAttributedString::initWithString(const QOString* string) {
    return initWithString_attributes(string, nullptr);
}

QOMutableAttributedString*
QOMutableAttributedString::initWithString_attributes(const QOString* string, const QODictionary* attributes) {
    fString =
        QOStrong<QOString>::Adopt(QOMutableString::newWithString(string ? string : QOString::emptyString()));
    fRuns.clear();
    if (fString->length()) fRuns.push_back({fString->length(), RunAttributes(attributes)});
    return this;
}

QOMutableAttributedString*
QOMutableAttributedString::initWithAttributedString(const QOAttributedString* other) {
    const QOString* text = other ? other->string() : nullptr;
    fString =
        QOStrong<QOString>::Adopt(QOMutableString::newWithString(text ? text : QOString::emptyString()));
    fRuns = other ? other->_runs() : std::vector<Run>{};
    return this;
}

QOMutableString* QOMutableAttributedString::mutableText() const {
    return static_cast<QOMutableString*>(fString.get());
}

void QOMutableAttributedString::didEdit(unsigned, QORange, long) {}

namespace {

// The runs after replacing [loc, end) by runs of `inserted` (ends relative to loc), the text's
// length changing by `delta`. Neighbours with equal attributes are merged.
std::vector<QOAttributedString::Run> Splice(const std::vector<QOAttributedString::Run>& runs, size_t loc,
                                            size_t end, const std::vector<QOAttributedString::Run>& inserted,
                                            long delta) {
    std::vector<QOAttributedString::Run> out;
    out.reserve(runs.size() + inserted.size() + 1);
    auto push = [&](size_t newEnd, const QOStrong<QODictionary>& attrs) {
        const size_t start = out.empty() ? 0 : out.back().end;
        if (newEnd <= start) return;
        if (!out.empty() && SameAttributes(out.back().attributes.get(), attrs.get()))
            out.back().end = newEnd;
        else
            out.push_back({newEnd, attrs});
    };
    size_t start = 0;
    for (const auto& r : runs) {
        if (start < loc) push(std::min(r.end, loc), r.attributes);
        start = r.end;
    }
    for (const auto& r : inserted)
        push(loc + r.end, r.attributes);
    start = 0;
    for (const auto& r : runs) {
        if (r.end > end) push(static_cast<size_t>(static_cast<long>(r.end) + delta), r.attributes);
        start = r.end;
    }
    return out;
}

} // namespace

void QOMutableAttributedString::replaceCharactersInRange_withString(QORange range, const QOString* string) {
    const size_t n = length();
    size_t loc = 0, end = 0;
    Clamp(range, n, &loc, &end);
    const size_t added = string ? string->length() : 0;
    if (loc == end && !added) return;
    // New characters take the attributes of the first replaced one, or of the one before.
    QOStrong<QODictionary> attrs;
    if (n) {
        const size_t from = end > loc ? loc : (loc ? loc - 1 : 0);
        attrs = fRuns[_runIndexAt(from)].attributes;
    } else {
        attrs = EmptyAttributes();
    }
    const long delta = static_cast<long>(added) - static_cast<long>(end - loc);
    std::vector<Run> inserted;
    if (added) inserted.push_back({added, attrs});
    fRuns = Splice(fRuns, loc, end, inserted, delta);
    mutableText()->replaceCharactersInRange_withString({loc, end - loc},
                                                       string ? string : QOString::emptyString());
    didEdit(QOTextStorageEditedCharacters, {loc, added}, delta);
}

void QOMutableAttributedString::replaceCharactersInRange_withAttributedString(
    QORange range, const QOAttributedString* string) {
    const size_t n = length();
    size_t loc = 0, end = 0;
    Clamp(range, n, &loc, &end);
    const size_t added = string ? string->length() : 0;
    if (loc == end && !added) return;
    const long delta = static_cast<long>(added) - static_cast<long>(end - loc);
    std::vector<Run> inserted = string ? string->_runs() : std::vector<Run>{};
    QOStrong<QOString> text(string ? string->string() : QOString::emptyString()); // it may be this string's
    fRuns = Splice(fRuns, loc, end, inserted, delta);
    mutableText()->replaceCharactersInRange_withString({loc, end - loc}, text.get());
    didEdit(QOTextStorageEditedCharacters | QOTextStorageEditedAttributes, {loc, added}, delta);
}

void QOMutableAttributedString::insertAttributedString_atIndex(const QOAttributedString* string,
                                                               size_t index) {
    replaceCharactersInRange_withAttributedString({std::min(index, length()), 0}, string);
}

void QOMutableAttributedString::appendAttributedString(const QOAttributedString* string) {
    replaceCharactersInRange_withAttributedString({length(), 0}, string);
}

void QOMutableAttributedString::deleteCharactersInRange(QORange range) {
    replaceCharactersInRange_withString(range, nullptr);
}

void QOMutableAttributedString::setAttributedString(const QOAttributedString* string) {
    replaceCharactersInRange_withAttributedString({0, length()}, string);
}

void QOMutableAttributedString::setAttributes_range(const QODictionary* attributes, QORange range) {
    size_t loc = 0, end = 0;
    Clamp(range, length(), &loc, &end);
    if (loc >= end) return;
    fRuns = Splice(fRuns, loc, end, {{end - loc, RunAttributes(attributes)}}, 0);
    didEdit(QOTextStorageEditedAttributes, {loc, end - loc}, 0);
}

void QOMutableAttributedString::transformAttributes(
    QORange range, const std::function<QOStrong<QODictionary>(QODictionary*)>& fn) {
    size_t loc = 0, end = 0;
    Clamp(range, length(), &loc, &end);
    if (loc >= end) return;
    std::vector<Run> pieces;
    for (size_t i = _runIndexAt(loc); i < fRuns.size(); ++i) {
        const size_t s = std::max(loc, i ? fRuns[i - 1].end : 0);
        const size_t e = std::min(end, fRuns[i].end);
        if (s >= e) break;
        pieces.push_back({e - loc, fn(fRuns[i].attributes.get())});
    }
    fRuns = Splice(fRuns, loc, end, pieces, 0);
    didEdit(QOTextStorageEditedAttributes, {loc, end - loc}, 0);
}

void QOMutableAttributedString::addAttribute_value_range(const QOString* name, QOObject* value,
                                                         QORange range) {
    if (!name || !value) return;
    transformAttributes(range, [&](QODictionary* d) {
        QOStrong<QOMutableDictionary> m =
            QOStrong<QOMutableDictionary>::Adopt(QOMutableDictionary::newMutableDictionary());
        if (d) m->addEntriesFromDictionary(d);
        m->setObject_forKey(value, name);
        return RunAttributes(m.get());
    });
}

void QOMutableAttributedString::addAttributes_range(const QODictionary* attributes, QORange range) {
    if (!attributes || !attributes->count()) return;
    transformAttributes(range, [&](QODictionary* d) {
        QOStrong<QOMutableDictionary> m =
            QOStrong<QOMutableDictionary>::Adopt(QOMutableDictionary::newMutableDictionary());
        if (d) m->addEntriesFromDictionary(d);
        m->addEntriesFromDictionary(attributes);
        return RunAttributes(m.get());
    });
}

void QOMutableAttributedString::removeAttribute_range(const QOString* name, QORange range) {
    if (!name) return;
    transformAttributes(range, [&](QODictionary* d) -> QOStrong<QODictionary> {
        if (!d || !d->objectForKey(name)) return d;
        QOStrong<QOMutableDictionary> m =
            QOStrong<QOMutableDictionary>::Adopt(QOMutableDictionary::newMutableDictionary());
        m->addEntriesFromDictionary(d);
        m->removeObjectForKey(name);
        return RunAttributes(m.get());
    });
}

void QOMutableAttributedString::beginEditing() {
    ++fEditingDepth;
}

void QOMutableAttributedString::endEditing() {
    if (fEditingDepth > 0) --fEditingDepth;
}
