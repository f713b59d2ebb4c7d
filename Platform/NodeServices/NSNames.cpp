// Names: the texts of a name's bytes ('pnam' escaped, 'dnam' display), the way back from an
// escaped text to bytes, and the checks of new names.
#include "Platform/NodeServices/NSInternal.h"
#include "Platform/Object/QOString.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>
#include <unistd.h>

namespace ns {

namespace {

bool IsASCII(std::string_view bytes) {
    for (unsigned char c : bytes)
        if (c >= 0x80) return false;
    return true;
}

const char kHex[] = "0123456789ABCDEF";

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Walks the bytes as UTF-8: `valid(start, end, c)` for each scalar value, `invalid(start, end)`
// for each invalid sequence (ICU's maximal parts).
template <class Valid, class Invalid> void WalkUTF8(std::string_view bytes, Valid valid, Invalid invalid) {
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    const int32_t length = int32_t(bytes.size());
    int32_t i = 0;
    while (i < length) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0)
            invalid(start, i);
        else
            valid(start, i, c);
    }
}

QOString* NewStringFromUTF8(std::string_view bytes) {
    QOString* s = QOString::newWithUTF8(bytes.data(), bytes.size());
    return s ? s : QOString::newWithUTF8("", 0);
}

} // namespace

bool IsValidUTF8(std::string_view bytes) {
    if (IsASCII(bytes)) return true;
    bool valid = true;
    WalkUTF8(
        bytes, [](int32_t, int32_t, UChar32) {}, [&](int32_t, int32_t) { valid = false; });
    return valid;
}

QOString* NewDisplayText(std::string_view bytes) {
    if (IsValidUTF8(bytes)) return NewStringFromUTF8(bytes);
    std::u16string units;
    units.reserve(bytes.size());
    WalkUTF8(
        bytes,
        [&](int32_t, int32_t, UChar32 c) {
            char16_t buffer[2];
            int32_t n = 0;
            U16_APPEND_UNSAFE(buffer, n, c); // c is a scalar value: U8_NEXT checked it
            units.append(buffer, size_t(n));
        },
        // One replacement character for each byte of the invalid sequence.
        [&](int32_t start, int32_t end) { units.append(size_t(end - start), u'\uFFFD'); });
    return QOString::newWithU16String(std::move(units));
}

QOString* NewEscapedText(std::string_view bytes) {
    if (IsValidUTF8(bytes)) return NewStringFromUTF8(bytes);
    std::string text;
    text.reserve(bytes.size() * 2);
    WalkUTF8(
        bytes,
        [&](int32_t start, int32_t end, UChar32 c) {
            if (c == '%')
                text += "%25";
            else
                text.append(bytes.data() + start, size_t(end - start));
        },
        [&](int32_t start, int32_t end) {
            for (int32_t k = start; k < end; ++k) {
                const auto b = static_cast<uint8_t>(bytes[size_t(k)]);
                text += '%';
                text += kHex[b >> 4];
                text += kHex[b & 0xF];
            }
        });
    return NewStringFromUTF8(text);
}

std::optional<std::string> PercentDecode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            bytes += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
        bytes += char(hi * 16 + lo);
        i += 2;
    }
    return bytes;
}

std::optional<std::string> UnescapeName(std::string_view utf8) {
    if (utf8.find('%') == std::string_view::npos) return std::nullopt;
    std::optional<std::string> decoded = PercentDecode(utf8);
    if (!decoded) return std::nullopt;
    const std::string& bytes = *decoded;
    // Only the escaped form of bytes that are not valid UTF-8 stands for other bytes.
    if (IsValidUTF8(bytes)) return std::nullopt;
    QOString* canonical = NewEscapedText(bytes);
    const bool same = canonical->utf8() == utf8;
    canonical->release();
    if (!same) return std::nullopt;
    return bytes;
}

OSStatus ValidNewName(const QOString* name, std::string& outBytes) {
    if (!name) return kNodeParamErr;
    const char16_t* units = name->characters();
    const size_t length = name->length();
    for (size_t i = 0; i < length; ++i) {
        if (U16_IS_LEAD(units[i]) && i + 1 < length && U16_IS_TRAIL(units[i + 1])) {
            ++i;
            continue;
        }
        if (U16_IS_SURROGATE(units[i])) return kNodeBadNameErr; // an unpaired surrogate has no bytes
    }
    outBytes = name->utf8();
    if (outBytes.empty() || outBytes == "." || outBytes == ".." || outBytes.size() > 255 ||
        outBytes.find('/') != std::string::npos || outBytes.find('\0') != std::string::npos)
        return kNodeBadNameErr;
    return kNodeNoErr;
}

namespace {

std::string HostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || !name[0]) return "localhost";
    return name;
}

// The name text of a node, made without any lock held.
QOString* MakeText(NodeRef node, bool display) {
    switch (node->fType) {
    case NodeType::kRoot:
        return display ? NewStringFromUTF8(HostName()) : NewStringFromUTF8("");
    case NodeType::kVirtual:
        return display ? NewDisplayText(FindVirtualState(node)->name)
                       : NewEscapedText(FindVirtualState(node)->name);
    case NodeType::kFile:
        break;
    }
    const std::string raw = RawName(node);
    return display ? NewDisplayText(raw) : NewEscapedText(raw);
}

// A file's text of its raw name: a name that is valid UTF-8 is both texts (`bothTexts`), made once
// for both slots.
QOString* MakeFileText(const std::string& raw, bool display, bool& bothTexts) {
    bothTexts = IsValidUTF8(raw);
    return bothTexts ? NewStringFromUTF8(raw) : display ? NewDisplayText(raw) : NewEscapedText(raw);
}

// Tests: run by a read of a file node's name texts after it took the raw name, before it keeps
// the texts made from it.
std::atomic<void (*)(NodeRef)> gNameTextHook{nullptr};

// KeepText under the node's stripe lock (and, for a file node, a shared hold of the tree lock).
QOString* KeepTextLocked(NodeRef node, bool display, QOString* made, bool bothTexts) {
    QOString*& slot = display ? node->fDisplayName : node->fName;
    QOString*& other = display ? node->fName : node->fDisplayName;
    if (!slot) {
        // Names that are valid UTF-8 have one text for both (one reference held for the two).
        if (other && other->isEqual(made)) {
            made->release();
            slot = other;
        } else {
            slot = made;
            if (bothTexts && !other) other = made;
            made = nullptr;
        }
    } else {
        made->release();
    }
    return static_cast<QOString*>(slot->retain());
}

// Puts a text made without any lock into the node's slot, unless another thread filled it first;
// answers the slot's text (+1). Takes over `made`. A file node's text is made from the raw name
// `raw` read before: when the node was renamed since (its former texts are cleared once it has
// its new name), the text is answered but not kept, so that no text of a former name outlives
// the rename.
QOString* KeepText(NodeRef node, bool display, QOString* made, bool bothTexts, const std::string* raw) {
    std::shared_lock<std::shared_mutex> tree(TreeLock(), std::defer_lock);
    if (raw) tree.lock();
    std::lock_guard lock(StripeLock(node));
    if (raw && node->fRawName != *raw) return made;
    return KeepTextLocked(node, display, made, bothTexts);
}

QOString* CopyText(NodeRef node, bool display) {
    {
        std::lock_guard lock(StripeLock(node));
        QOString* s = display ? node->fDisplayName : node->fName;
        if (s) return static_cast<QOString*>(s->retain());
    }
    if (node->fType != NodeType::kFile) return KeepText(node, display, MakeText(node, display), false, nullptr);
    bool bothTexts = false;
    const std::string raw = RawName(node);
    QOString* made = MakeFileText(raw, display, bothTexts);
    if (auto hook = gNameTextHook.load(std::memory_order_relaxed)) hook(node);
    return KeepText(node, display, made, bothTexts, &raw);
}

} // namespace

void SetNameTextHookForTesting(void (*hook)(NodeRef node)) {
    gNameTextHook = hook;
}

QOString* CopyName(NodeRef node) {
    return CopyText(node, false);
}

QOString* CopyDisplayName(NodeRef node) {
    return CopyText(node, true);
}

void CopyNamesOfNodes(const NodeRef* nodes, size_t count, QOString** names, QOString** displayNames) {
    const auto cached = [](NodeRef node, bool display) -> QOString* {
        std::lock_guard lock(StripeLock(node));
        QOString* s = display ? node->fDisplayName : node->fName;
        return s ? static_cast<QOString*>(s->retain()) : nullptr;
    };
    // The texts made already; the other nodes' texts are made below.
    std::vector<size_t> missing;
    for (size_t i = 0; i < count; ++i) {
        const NodeRef node = nodes[i];
        names[i] = cached(node, false);
        displayNames[i] = cached(node, true);
        if (names[i] && displayNames[i]) continue;
        if (node->fType == NodeType::kFile) {
            missing.push_back(i);
            continue;
        }
        if (!names[i]) names[i] = CopyText(node, false);
        if (!displayNames[i]) displayNames[i] = CopyText(node, true);
    }
    if (missing.empty()) return;
    // The files' raw names under one hold of the tree lock, their texts made outside it, then kept
    // under one more hold (each unless its node was renamed meanwhile, as KeepText does).
    std::vector<std::string> raw(missing.size());
    {
        std::shared_lock tree(TreeLock());
        for (size_t k = 0; k < missing.size(); ++k)
            raw[k] = nodes[missing[k]]->fRawName;
    }
    struct Made {
        QOString* text[2] = {nullptr, nullptr}; // 'pnam', 'dnam'
        bool bothTexts[2] = {false, false};
    };
    std::vector<Made> made(missing.size());
    for (size_t k = 0; k < missing.size(); ++k) {
        const size_t i = missing[k];
        Made& m = made[k];
        if (!names[i]) m.text[0] = MakeFileText(raw[k], false, m.bothTexts[0]);
        if (displayNames[i]) continue;
        // A name that is valid UTF-8 has one text for both slots.
        if (m.text[0] && m.bothTexts[0]) {
            m.text[1] = static_cast<QOString*>(m.text[0]->retain());
            m.bothTexts[1] = true;
        } else {
            m.text[1] = MakeFileText(raw[k], true, m.bothTexts[1]);
        }
    }
    if (auto hook = gNameTextHook.load(std::memory_order_relaxed))
        for (const size_t i : missing)
            hook(nodes[i]);
    std::shared_lock tree(TreeLock());
    for (size_t k = 0; k < missing.size(); ++k) {
        const size_t i = missing[k];
        const NodeRef node = nodes[i];
        std::lock_guard lock(StripeLock(node));
        const bool current = node->fRawName == raw[k];
        for (const bool display : {false, true}) {
            QOString* text = made[k].text[display ? 1 : 0];
            if (!text) continue;
            QOString*& out = display ? displayNames[i] : names[i];
            out = current ? KeepTextLocked(node, display, text, made[k].bothTexts[display ? 1 : 0]) : text;
        }
    }
}

void ClearNames(NodeRef node) {
    QOString *name, *display;
    {
        std::lock_guard lock(StripeLock(node));
        name = node->fName;
        display = node->fDisplayName;
        node->fName = nullptr;
        node->fDisplayName = nullptr;
    }
    if (name) name->release();
    if (display && display != name) display->release();
}

} // namespace ns
