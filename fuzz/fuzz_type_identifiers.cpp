// Type identifiers from outside text: file-name extensions and whole names from the file system,
// MIME types and four-character codes that come with data, and identifier texts (stored settings,
// pasteboard types). Every lookup answers or declines without harm, and:
// - the identifier of an extension, a MIME type or a four-character code is an item; its preferred
//   tag of that class names it again, and a "dyn." one of an extension or a code gives back the
//   tag itself;
// - asked to conform to the image type, the answer does, or is the tag's "dyn." identifier, which
//   gives back the tag exactly;
// - every identifier conforms to itself; a "dyn." one is never declared and conforms to data and
//   item; each direct child conforms to its parent.
//
// Input, by lines: 0 an extension, 1 a MIME type, 2 a four-character code (its first four bytes),
// 3 an identifier text, 4 a whole name.
#include "support/FuzzSupport.h"

#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOString.h"
#include "Platform/Types/QOTypeRegistry.h"

#include <string>

using rovanfuzz::Show;

namespace {

void CheckIdentifier(QOString* id, const std::string& where) {
    if (!id) return;
    QO_FATAL_CHECK(id->length() > 0, where + ": an empty identifier");
    QO_FATAL_CHECK(QOTypeConformsTo(id, id), where + ": " + Show(id) + " does not conform to itself");
    if (QOTypeIsDynamic(id)) {
        QO_FATAL_CHECK(!QOTypeIsDeclared(id), where + ": " + Show(id) + " is declared");
        QO_FATAL_CHECK(QOTypeConformsTo(id, kQOTypeData) && QOTypeConformsTo(id, kQOTypeItem),
                       where + ": " + Show(id) + " does not conform to data and item");
    }
    QOTypeDescription(id);
    QOTypeHasDefaultApplication(id);
    QOArray* children = QOTypeDirectChildIdentifiers(id);
    for (QOUInteger i = 0; i < children->count() && i < 8; ++i) {
        auto* child = static_cast<QOString*>(children->objectAtIndex(i));
        QO_FATAL_CHECK(QOTypeConformsTo(child, id),
                       where + ": the child " + Show(child) + " of " + Show(id) + " does not conform to it");
    }
}

// The tag's identifier leads back to the tag's identifier through its preferred tag (a "dyn." one
// of a MIME type through the type's canonical name); asked to conform to a type it does not, the
// answer is the tag's own "dyn." identifier, which gives back the tag exactly.
void CheckTag(QOTypeTagClass tagClass, QOString* tag, const std::string& what) {
    QOString* id = QOTypePreferredIdentifierForTag(tagClass, tag, nullptr);
    const std::string where = what + " " + Show(tag);
    if (!id) return;
    CheckIdentifier(id, where);
    if (QOString* back = QOTypePreferredTag(id, tagClass)) {
        QOString* again = QOTypePreferredIdentifierForTag(tagClass, back, nullptr);
        QO_FATAL_CHECK(again && again->isEqualToString(id), where + ": the preferred tag " + Show(back) +
                                                                " of " + Show(id) + " gives " + Show(again));
        if (QOTypeIsDynamic(id) && tagClass != QOTypeTagClass::kMIMEType)
            QO_FATAL_CHECK(back->isEqualToString(tag), where + ": " + Show(id) + " gives back " + Show(back));
    }
    QO_FATAL_CHECK(QOTypeConformsTo(id, kQOTypeItem), where + ": " + Show(id) + " is not an item");
    QOString* image = QOTypePreferredIdentifierForTag(tagClass, tag, kQOTypeImage);
    QO_FATAL_CHECK(image, where + ": no answer when asked for an image");
    if (!QOTypeConformsTo(image, kQOTypeImage)) {
        QOString* back = QOTypePreferredTag(image, tagClass);
        QO_FATAL_CHECK(QOTypeIsDynamic(image) && back && back->isEqualToString(tag),
                       where + ": asked for an image, " + Show(image) + " giving back " + Show(back));
    }
}

} // namespace

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    const rovanfuzz::Lines lines(data, size);
    if (QOString* extension = rovanfuzz::String(lines[0])) {
        CheckTag(QOTypeTagClass::kFilenameExtension, extension, "the extension");
        QOString* id = QOTypeIdentifierForFilenameExtension(extension);
        QOString* tagged =
            QOTypePreferredIdentifierForTag(QOTypeTagClass::kFilenameExtension, extension, nullptr);
        QO_FATAL_CHECK((!id && !tagged) || (id && tagged && id->isEqualToString(tagged)),
                       "the extension " + Show(extension) + " gives " + Show(id) + " and " + Show(tagged));
    }
    if (QOString* mime = rovanfuzz::String(lines[1]))
        CheckTag(QOTypeTagClass::kMIMEType, mime, "the MIME type");
    if (QOString* code = rovanfuzz::String(lines[2].substr(0, 4)))
        CheckTag(QOTypeTagClass::kOSType, code, "the code");
    if (QOString* text = rovanfuzz::String(lines[3])) {
        CheckIdentifier(text->length() ? text : nullptr, "the identifier " + Show(text));
        for (QOTypeTagClass tagClass :
             {QOTypeTagClass::kFilenameExtension, QOTypeTagClass::kMIMEType, QOTypeTagClass::kOSType})
            if (QOString* tag = QOTypePreferredTag(text, tagClass)) CheckTag(tagClass, tag, "the tag");
    }
    if (QOString* name = rovanfuzz::String(lines[4])) {
        QOString* id = QOTypeIdentifierForNameWithoutExtension(name);
        QO_FATAL_CHECK(id && QOTypeConformsTo(id, kQOTypeItem),
                       "the name " + Show(name) + " gives " + Show(id));
        CheckIdentifier(id, "the name " + Show(name));
    }
}
