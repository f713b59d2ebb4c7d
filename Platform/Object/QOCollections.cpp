// What the collection classes share: the enumeration mutation handler, element copies and
// the nested description text.
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOCollectionsPrivate.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOFastEnumeration.h"
#include "Platform/Object/QOSet.h"
#include "Platform/Object/QOString.h"

#include <atomic>
#include <cstdio>

QO_DEFINE_PROTOCOL(QOFastEnumeration, {"countByEnumeratingWithState:objects:count:"})

// ---------------------------------------------------------------------------------------------
// Mutation during enumeration

namespace {

// Used when no handler is installed, and it does not return. The text goes into a fixed stack
// buffer, so a long class name is cut off rather than overrunning it, and a null collection is
// reported as class nil.
[[noreturn]] void DefaultMutationHandler(const QOObject* collection) {
    char message[160];
    std::snprintf(message, sizeof message, "the collection %p of class %s was changed while being enumerated",
                  static_cast<const void*>(collection), collection ? collection->qoClass()->name() : "nil");
    QO_FATAL(message);
}

// Null stands for DefaultMutationHandler. The pointer is atomic because one thread may swap the
// handler while another is reporting a mutation.
std::atomic<QOEnumerationMutationHandler> gMutationHandler{nullptr};

} // namespace

// The handler is loaded once into a local, so the null test and the call see the same pointer even
// if it is exchanged in between. An installed handler may return, and then control goes back to
// the enumerating code; only the default one is sure to end the process.
void QOEnumerationMutation(const QOObject* collection) {
    QOEnumerationMutationHandler h = gMutationHandler.load(std::memory_order_acquire);
    (h ? h : DefaultMutationHandler)(collection);
}

// Hands back the previous handler, or null if the default was in force. Passing that result in
// again restores the earlier state, so a temporary handler can be undone without a special case.
QOEnumerationMutationHandler QOSetEnumerationMutationHandler(QOEnumerationMutationHandler handler) {
    return gMutationHandler.exchange(handler, std::memory_order_acq_rel);
}

// ---------------------------------------------------------------------------------------------
// Element copies and descriptions

namespace qo_detail {

// The caller owns one reference whichever branch is taken and must release it. Null stays null.
QOObject* CopyOrRetain(const QOObject* object) {
    if (!object) return nullptr;
    QOObject* c = object->copy();
    return c ? c : object->retain();
}

namespace {

void AppendASCII(std::u16string& out, const char* text) {
    while (*text)
        out.push_back(static_cast<char16_t>(*text++));
}

void Indent(std::u16string& out, unsigned level) {
    out.append(level * 4, u' ');
}

bool IsPlainWordUnit(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
           c == u'$' || c == u'/' || c == u':' || c == u'.' || c == u'-';
}

// Writes the string bare only if every unit is a plain word unit: a/b.c stays as it is, while a b
// gets quotes. An empty string counts as not plain, so it shows up as a pair of quotes instead of
// vanishing from the output.
void AppendQuotedString(std::u16string& out, std::u16string_view s) {
    bool plain = !s.empty();
    for (char16_t c : s)
        if (!IsPlainWordUnit(c)) {
            plain = false;
            break;
        }
    if (plain) {
        out.append(s);
        return;
    }
    out.push_back(u'"');
    for (char16_t c : s) {
        switch (c) {
        case u'"':
            AppendASCII(out, "\\\"");
            break;
        case u'\\':
            AppendASCII(out, "\\\\");
            break;
        case u'\n':
            AppendASCII(out, "\\n");
            break;
        case u'\t':
            AppendASCII(out, "\\t");
            break;
        case u'\r':
            AppendASCII(out, "\\r");
            break;
        default:
            // Other control characters become a four-digit escape, for example 0x01 gives \U0001.
            // That is six characters and the terminator, which fits the eight-byte buffer. Units
            // from 0x20 up pass through unchanged, so surrogate pairs stay intact.
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\U%04x", static_cast<unsigned>(c));
                AppendASCII(out, buf);
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back(u'"');
}

// The separator goes before each element, not after it, so the last one has no trailing comma. An
// empty range prints just the two brackets on one line, because the closing newline and indent
// depend on an element having been seen.
template <class Range>
void AppendList(std::u16string& out, const Range& items, unsigned indent, const char* open,
                const char* close) {
    AppendASCII(out, open);
    bool first = true;
    for (QOObject* o : items) {
        AppendASCII(out, first ? "\n" : ",\n");
        first = false;
        Indent(out, indent + 1);
        AppendObjectDescription(out, o, indent + 1);
    }
    if (!first) {
        out.push_back(u'\n');
        Indent(out, indent);
    }
    AppendASCII(out, close);
}

} // namespace

// Recurses for dictionary entries directly and for array and set elements through AppendList,
// passing indent + 1 each time so that nested levels line up.
void AppendObjectDescription(std::u16string& out, const QOObject* object, unsigned indent) {
    if (!object) {
        AppendASCII(out, "(null)");
        return;
    }
    // Bounds the recursion, which a collection that contains itself would otherwise never leave.
    // Levels 0 to 64 are written out and level 65 becomes three dots.
    if (indent > 64) {
        AppendASCII(out, "...");
        return;
    }
    if (object->isKindOfClass(QOString::Class())) {
        AppendQuotedString(out, static_cast<const QOString*>(object)->view());
    } else if (object->isKindOfClass(QODictionary::Class())) {
        auto* d = static_cast<const QODictionary*>(object);
        AppendASCII(out, "{");
        bool any = false;
        for (auto [key, value] : d->entries()) {
            out.push_back(u'\n');
            any = true;
            Indent(out, indent + 1);
            AppendObjectDescription(out, key, indent + 1);
            AppendASCII(out, " = ");
            AppendObjectDescription(out, value, indent + 1);
            out.push_back(u';');
        }
        if (any) {
            out.push_back(u'\n');
            Indent(out, indent);
        }
        AppendASCII(out, "}");
    } else if (object->isKindOfClass(QOArray::Class())) {
        AppendList(out, *static_cast<const QOArray*>(object), indent, "(", ")");
    } else if (object->isKindOfClass(QOSet::Class())) {
        AppendList(out, *static_cast<const QOSet*>(object), indent, "{(", ")}");
    } else if (QOString* d = object->description()) {
        // Reached only by objects that are neither strings nor one of the three collections. Those
        // are expanded above because their own description would start again at indent 0. This
        // text is added unquoted, and a null description falls back to class name and address.
        out.append(d->view());
    } else {
        char buf[160];
        std::snprintf(buf, sizeof buf, "<%s: %p>", object->qoClass()->name(),
                      static_cast<const void*>(object));
        AppendASCII(out, buf);
    }
}

} // namespace qo_detail
