/*
 * Compares the registry's answers with fixed cases, with every row of the type table, and with
 * desktop entries and programs that the tests put into temporary folders. Small helpers turn the
 * registry's strings and arrays into standard ones, with "(null)" for no answer, so that a case
 * table can expect it and a failure prints it. Each test, and each thread of the last one, opens
 * an autorelease pool before it asks, because nothing here releases the answers by hand. Where an
 * entry is written into the test home, the test asks repeatedly, since the registry learns of new
 * files with a delay.
 */
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Types/QOTypeRegistry.h"
#include "Platform/Types/QOTypeTable.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Nobody releases the result, so the caller needs an open pool. The argument must not be null: a
// std::string made from a null pointer is undefined behaviour, which is why the tests ask about
// null outside their case tables.
QOString* S(const std::string& text) {
    return QOString::stringWithUTF8String(text.c_str());
}

// Gives null a printable form, so a row can expect "(null)" as it would expect an identifier.
std::string Text(const QOString* s) {
    return s ? s->utf8() : std::string("(null)");
}

// Copies the identifiers out, so the result outlives the pool. The array is used without a null
// check: a type without children, even an empty or undeclared one, has to give an empty array.
std::vector<std::string> Children(const std::string& type) {
    std::vector<std::string> out;
    QOArray* children = QOTypeDirectChildIdentifiers(S(type));
    for (QOUInteger i = 0; i < children->count(); ++i)
        out.push_back(static_cast<QOString*>(children->objectAtIndex(i))->utf8());
    return out;
}

TEST(TypeRegistry, IdentifiersForExtensionsAndItemsWithoutOne) {
    QOAutoreleasePool pool;
    struct Case {
        const char* extension;
        const char* identifier;
    };
    // The list's type is deduced from its elements, so each row has to name Case. The "PNG" row
    // shows that case is ignored, and the last two show that an empty extension and one with a "/"
    // get no identifier at all, not a "dyn." one.
    for (const Case& c : {
             Case{"png", "public.png"},
             Case{"PNG", "public.png"},
             Case{"txt", "public.plain-text"},
             Case{"jpeg", "public.jpeg"},
             Case{"pdf", "com.adobe.pdf"},
             Case{"html", "public.html"},
             Case{"desktop", "com.meridane.application-file"},
             Case{"zip", "public.zip-archive"},
             // Sound and movies in the containers of other platforms.
             Case{"ogg", "public.ogg-audio"},
             Case{"opus", "public.ogg-audio"},
             Case{"ogv", "public.ogg-video"},
             Case{"avi", "public.avi"},
             Case{"mov", "com.meridane.movie"},
             Case{"", "(null)"},
             Case{"a/png", "(null)"},
         })
        EXPECT_EQ(Text(QOTypeIdentifierForFilenameExtension(S(c.extension))), c.identifier) << c.extension;
    EXPECT_EQ(QOTypeIdentifierForFilenameExtension(nullptr), nullptr);

    EXPECT_EQ(Text(QOTypeIdentifierForFolder()), "public.folder");
    EXPECT_EQ(Text(QOTypeIdentifierForSymbolicLink()), "public.symlink");
    // A name the registry knows as a whole, and ones it does not or that cannot be a name.
    EXPECT_NE(Text(QOTypeIdentifierForNameWithoutExtension(QOSTR("Makefile"))), "public.data");
    // Names fall back where extensions do not: "" as an extension gives null, while "" as a name
    // gives public.data.
    for (const char* name : {"zzqq-no-such-name", "", "a/Makefile"})
        EXPECT_EQ(Text(QOTypeIdentifierForNameWithoutExtension(S(name))), "public.data") << name;
    EXPECT_EQ(Text(QOTypeIdentifierForNameWithoutExtension(nullptr)), "public.data");
}

TEST(TypeRegistry, Conformance) {
    QOAutoreleasePool pool;
    const std::string png = Text(QOTypeIdentifierForFilenameExtension(QOSTR("png")));
    const std::string desktop = Text(QOTypeIdentifierForFilenameExtension(QOSTR("desktop")));
    // The identifier of an unknown extension is built by the registry, so the test asks for it
    // instead of spelling it out.
    const std::string unknown = Text(QOTypeIdentifierForFilenameExtension(QOSTR("zzqqxx-unknown")));
    struct Case {
        std::string type;
        QOString* to;
        bool conforms;
    };
    // The rows check conformance in both directions: png reaches itself and everything above it up
    // to item, but not its sibling jpeg. Neighbouring kinds stay apart as well: html is text
    // without being plain text, and public.mpeg-4 is a movie but not audio.
    for (const Case& c : {
             Case{png, kQOTypeImage, true},
             Case{png, kQOTypeData, true},
             Case{png, kQOTypeContent, true},
             Case{png, kQOTypeItem, true},
             Case{png, kQOTypePNG, true},
             Case{png, kQOTypeText, false},
             Case{png, kQOTypeJPEG, false},
             Case{"public.folder", kQOTypeDirectory, true},
             Case{"public.folder", kQOTypeFolder, true},
             Case{"public.folder", kQOTypeItem, true},
             Case{"public.folder", kQOTypeData, false},
             Case{"public.volume", kQOTypeFolder, true},
             Case{desktop, kQOTypeApplication, true},
             Case{desktop, kQOTypeData, true},
             Case{desktop, kQOTypeText, false},
             Case{"com.meridane.application-bundle", kQOTypeApplication, true},
             Case{"com.meridane.application-bundle", kQOTypePackage, true},
             Case{"public.html", kQOTypeText, true},
             Case{"public.html", kQOTypePlainText, false},
             Case{"public.xhtml", kQOTypeHTML, false},
             Case{"public.xhtml", kQOTypeXML, true},
             Case{"public.mp3", kQOTypeAudio, true},
             Case{"public.mpeg-4", kQOTypeMovie, true},
             Case{"public.mpeg-4", kQOTypeAudio, false},
             Case{"public.ogg-video", kQOTypeMovie, true},
             Case{"public.avi", kQOTypeAudiovisualContent, true},
             Case{"com.meridane.movie", kQOTypeMovie, true},
             Case{"com.microsoft.excel.xls", kQOTypeSpreadsheet, true},
             Case{"com.meridane.opalis.tabrix.tabrix", kQOTypeSpreadsheet, true},
             Case{"org.oasis-open.opendocument.presentation", kQOTypePresentation, true},
             Case{"com.sun.java-archive", kQOTypeArchive, true},
             Case{"public.symlink", kQOTypeSymLink, true},
             Case{"public.symlink", kQOTypeData, false},
             // Every "dyn." identifier conforms to data and item, and to nothing else here.
             Case{unknown, kQOTypeData, true},
             Case{unknown, kQOTypeItem, true},
             Case{unknown, kQOTypeContent, false},
             Case{"dyn.ah62d4rv4ge81a7dk", kQOTypeData, true},
             Case{"dyn.anything-else", kQOTypeItem, true},
             // An identifier nobody declares is only itself; categories conform to nothing else.
             Case{"org.example.undeclared", kQOTypeItem, false},
             Case{"public.app-category.music", kQOTypeItem, false},
         })
        EXPECT_EQ(QOTypeConformsTo(S(c.type), c.to), c.conforms) << c.type << " to " << Text(c.to);

    // Any non-empty identifier conforms to itself, declared or not. The empty string below is the
    // exception: it does not even conform to itself.
    EXPECT_TRUE(QOTypeConformsTo(QOSTR("org.example.undeclared"), QOSTR("org.example.undeclared")));
    EXPECT_FALSE(QOTypeConformsTo(nullptr, kQOTypeItem));
    EXPECT_FALSE(QOTypeConformsTo(kQOTypePNG, nullptr));
    EXPECT_FALSE(QOTypeConformsTo(QOSTR(""), QOSTR("")));
}

TEST(TypeRegistry, ConformanceTreeListsTheTypeThenWhatItConformsToNearestFirst) {
    QOAutoreleasePool pool;
    // Uses the array without a null check, so the null and empty cases at the end also prove that
    // the registry answers them with an empty array.
    auto tree = [](const QOString* type) {
        std::vector<std::string> out;
        QOArray* types = QOTypeConformanceTree(type);
        for (QOUInteger i = 0; i < types->count(); ++i)
            out.push_back(static_cast<QOString*>(types->objectAtIndex(i))->utf8());
        return out;
    };
    using V = std::vector<std::string>;
    // The whole list is compared, which fixes the order as well as the contents: first the type,
    // then image, then data before content, and item last. Each type stands in the list once.
    EXPECT_EQ(tree(kQOTypeJPEG),
              (V{"public.jpeg", "public.image", "public.data", "public.content", "public.item"}));
    EXPECT_EQ(tree(QOSTR("public.folder")), (V{"public.folder", "public.directory", "public.item"}));
    const QOString* unknown = QOTypeIdentifierForFilenameExtension(QOSTR("zzqqxx-unknown"));
    EXPECT_EQ(tree(unknown), (V{Text(unknown), "public.data", "public.item"}));
    // A type only the MIME database knows gets the table's types above its MIME type.
    const V speex =
        tree(QOTypePreferredIdentifierForTag(QOTypeTagClass::kMIMEType, QOSTR("audio/x-speex+ogg"), nullptr));
    // Only the presence of these types is checked, not their order or what else is in the list, in
    // contrast to the exact lists above.
    for (const char* above : {"public.ogg-audio", "public.audio", "public.data", "public.item"})
        EXPECT_NE(std::find(speex.begin(), speex.end(), above), speex.end()) << above;
    EXPECT_TRUE(tree(nullptr).empty());
    EXPECT_TRUE(tree(QOSTR("")).empty());
}

TEST(TypeRegistry, DynamicIdentifiersRoundTripToTheirTags) {
    QOAutoreleasePool pool;
    unsigned count = 0;
    const qotypes::TypeEntry* table = qotypes::TypeTable(&count);
    struct Case {
        QOTypeTagClass tagClass;
        const char* tag;
    };
    // The rows cover each kind of tag, with an extension in mixed case and one with a two-byte
    // UTF-8 character. "ZZ-Mixed.Case" must come back with its capitals, although a lookup of a
    // known extension ignores case.
    for (const Case& c : {
             Case{QOTypeTagClass::kFilenameExtension, "zzqqxx-unknown"},
             Case{QOTypeTagClass::kFilenameExtension, "ZZ-Mixed.Case"},
             Case{QOTypeTagClass::kFilenameExtension, "\xc3\xbcnknown"},
             Case{QOTypeTagClass::kMIMEType, "application/x-zz-never-declared"},
             Case{QOTypeTagClass::kOSType, "zz!?"},
         }) {
        QOString* id = QOTypePreferredIdentifierForTag(c.tagClass, S(c.tag), nullptr);
        // The checks below all build on this identifier, so a missing one ends the test here.
        ASSERT_NE(id, nullptr) << c.tag;
        EXPECT_TRUE(QOTypeIsDynamic(id)) << Text(id);
        EXPECT_FALSE(QOTypeIsDeclared(id)) << Text(id);
        EXPECT_EQ(Text(QOTypePreferredTag(id, c.tagClass)), c.tag) << Text(id);
        // Asking twice must give the same text: the identifier depends on the tag alone, so it can
        // be compared or stored like a declared one.
        EXPECT_EQ(Text(QOTypePreferredIdentifierForTag(c.tagClass, S(c.tag), nullptr)), Text(id));
        EXPECT_EQ(QOTypeDirectChildIdentifiers(id)->count(), 0u);
        // Data and item, and no other type of the table.
        for (unsigned i = 0; i < count; ++i) {
            // The whole table is walked because two positive checks would not notice a type too
            // many. The expectation is true for exactly two rows and false for the rest.
            const std::string other = table[i].identifier;
            const bool expected = other == "public.data" || other == "public.item";
            EXPECT_EQ(QOTypeConformsTo(id, S(other)), expected) << Text(id) << " to " << other;
        }
    }
    // The fixed identifiers of the source group, and texts no tag encodes to (bytes that are not
    // UTF-8, a "/" in an extension, a code of one byte, upper-case or odd hexadecimal), give no tag;
    // as "dyn." identifiers they still conform to data.
    for (const char* text :
         {"dyn.ah62d4rv4ge81a7dk", "dyn.eff", "dyn.e2f", "dyn.o61", "dyn.e4A", "dyn.e7", "dyn.e"}) {
        // Each text is tried with every tag class, so it cannot slip through as a tag of another
        // kind than the one it resembles.
        for (QOTypeTagClass tagClass :
             {QOTypeTagClass::kFilenameExtension, QOTypeTagClass::kMIMEType, QOTypeTagClass::kOSType})
            EXPECT_EQ(QOTypePreferredTag(S(text), tagClass), nullptr) << text;
        EXPECT_TRUE(QOTypeConformsTo(S(text), kQOTypeData)) << text;
    }
    EXPECT_FALSE(QOTypeIsDeclared(QOSTR("dyn.ah62d4rv4ge80u5pbsa")));
    // "dyn." counts only at the start of an identifier, not in its middle.
    EXPECT_FALSE(QOTypeIsDynamic(QOSTR("public.dyn.png")));

    // Tags that cannot be tags.
    EXPECT_EQ(QOTypePreferredIdentifierForTag(QOTypeTagClass::kOSType, QOSTR("abc"), nullptr), nullptr);
    // Three and five characters lie on either side of the four that a type code has.
    EXPECT_EQ(QOTypePreferredIdentifierForTag(QOTypeTagClass::kOSType, QOSTR("abcde"), nullptr), nullptr);
    EXPECT_EQ(QOTypePreferredIdentifierForTag(QOTypeTagClass::kFilenameExtension, QOSTR("a/b"), nullptr),
              nullptr);
    EXPECT_EQ(QOTypePreferredIdentifierForTag(QOTypeTagClass::kMIMEType, QOSTR(""), nullptr), nullptr);
    // Half a surrogate pair anywhere in a tag: its UTF-8 would name another tag. A whole pair is a
    // character like any other.
    for (const std::u16string& units : {std::u16string{u'j', 0xD800}, std::u16string{0xDC00, u'p'},
                                        std::u16string{u'a', 0xDC00, 0xD800, u'b'}}) {
        // The string is built from UTF-16 units with a length, because well-formed UTF-8 cannot
        // express a lone surrogate. The rows put a high half at the end, a low half at the start,
        // and both halves in the wrong order in the middle, which makes no pair either.
        QOString* tag = QOString::stringWithCharacters(units.data(), units.size());
        EXPECT_EQ(QOTypePreferredIdentifierForTag(QOTypeTagClass::kFilenameExtension, tag, nullptr), nullptr);
        EXPECT_EQ(QOTypeIdentifierForFilenameExtension(tag), nullptr);
    }
    // These four bytes are U+1F600, in UTF-16 the pair D83D DE00. It is complete, so the extension
    // is accepted and comes back unchanged.
    QOString* paired = QOTypeIdentifierForFilenameExtension(S("zz\xf0\x9f\x98\x80"));
    EXPECT_TRUE(QOTypeIsDynamic(paired)) << Text(paired);
    EXPECT_EQ(Text(QOTypePreferredTag(paired, QOTypeTagClass::kFilenameExtension)), "zz\xf0\x9f\x98\x80");

    // A known tag that must conform to a type its identifier does not: a "dyn." identifier of it.
    QOString* text =
        QOTypePreferredIdentifierForTag(QOTypeTagClass::kFilenameExtension, QOSTR("txt"), kQOTypeImage);
    // On its own "txt" gives public.plain-text, but that is no image, so the demand for an image
    // leads to a "dyn." identifier that still carries the tag. The same question with kQOTypeText
    // is met by the declared type and returns it.
    EXPECT_TRUE(QOTypeIsDynamic(text)) << Text(text);
    EXPECT_EQ(Text(QOTypePreferredTag(text, QOTypeTagClass::kFilenameExtension)), "txt");
    EXPECT_EQ(
        Text(QOTypePreferredIdentifierForTag(QOTypeTagClass::kFilenameExtension, QOSTR("txt"), kQOTypeText)),
        "public.plain-text");
    EXPECT_EQ(Text(QOTypePreferredIdentifierForTag(QOTypeTagClass::kOSType, QOSTR("TEXT"), nullptr)),
              "public.plain-text");
}

TEST(TypeRegistry, MIMETypesTheDatabaseKnowsButTheTableDoesNot) {
    QOAutoreleasePool pool;
    // The database puts every text/ type below text/plain: a "dyn." identifier of one follows it.
    QOString* id =
        QOTypePreferredIdentifierForTag(QOTypeTagClass::kMIMEType, QOSTR("text/x-zz-made-up"), nullptr);
    // Without this the checks below could pass on a declared type and say nothing about the
    // made-up one.
    ASSERT_TRUE(QOTypeIsDynamic(id)) << Text(id);
    // The MIME type gives this identifier more parents than an unknown extension has: the latter
    // conforms to data and item only, this one to plain text and text too.
    EXPECT_TRUE(QOTypeConformsTo(id, kQOTypePlainText));
    EXPECT_TRUE(QOTypeConformsTo(id, kQOTypeText));
    EXPECT_FALSE(QOTypeConformsTo(id, kQOTypeImage));
    // An alias of a table type's MIME type is that type.
    EXPECT_EQ(Text(QOTypePreferredIdentifierForTag(QOTypeTagClass::kMIMEType, QOSTR("image/pjpeg"), nullptr)),
              "public.jpeg");
    // MIME types are matched without regard to case, as extensions are.
    EXPECT_EQ(Text(QOTypePreferredIdentifierForTag(QOTypeTagClass::kMIMEType, QOSTR("IMAGE/PNG"), nullptr)),
              "public.png");
}

// Every row of the table: its tags lead back to it, its parents are rows too, it is declared
// (except the fixed "dyn." ones) and described.
TEST(TypeRegistry, EveryTableIdentifierMapsToItsTagsAndBack) {
    QOAutoreleasePool pool;
    unsigned count = 0;
    const qotypes::TypeEntry* table = qotypes::TypeTable(&count);
    // Filled in a pass of its own before the checks, because a row may name a parent that stands
    // further down the table. An insertion that reports false means the same identifier has two
    // rows.
    std::set<std::string> identifiers;
    for (unsigned i = 0; i < count; ++i)
        EXPECT_TRUE(identifiers.insert(table[i].identifier).second) << "twice: " << table[i].identifier;
    // Splits a list at spaces. An empty list gives no words, and a doubled space gives no empty
    // one.
    auto words = [](const char* list) {
        std::vector<std::string> out;
        std::string word;
        // The loop has no end condition because the terminator still has work to do: it closes the
        // last word. For "a b" the space stores "a", then the terminator stores "b" and leaves the
        // loop.
        for (const char* p = list;; ++p) {
            if (*p == ' ' || *p == '\0') {
                if (!word.empty()) out.push_back(word);
                word.clear();
                if (*p == '\0') break;
            } else {
                word += *p;
            }
        }
        return out;
    };
    for (unsigned i = 0; i < count; ++i) {
        const qotypes::TypeEntry& e = table[i];
        QOString* id = S(e.identifier);
        SCOPED_TRACE(e.identifier);
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the identifier begins with "dyn.".
        const bool dynamic = std::string(e.identifier).rfind("dyn.", 0) == 0;
        // A row in the table is not enough to count as declared: the fixed "dyn." rows must answer
        // no.
        EXPECT_EQ(QOTypeIsDeclared(id), !dynamic);
        QOString* description = QOTypeDescription(id);
        EXPECT_TRUE(description && description->length() > 0);
        for (const auto& parent : words(e.parents)) {
            EXPECT_TRUE(identifiers.count(parent)) << "parent " << parent;
            // Being listed as a parent is not enough; the registry has to answer for the link as
            // well.
            EXPECT_TRUE(QOTypeConformsTo(id, S(parent))) << parent;
        }
        const auto mimes = words(e.mimeTypes);
        // The first MIME type of a row is its preferred one, so changing the order of that list
        // changes an answer. A row without MIME types must give null.
        EXPECT_EQ(Text(QOTypePreferredTag(id, QOTypeTagClass::kMIMEType)),
                  mimes.empty() ? "(null)" : mimes[0]);
        // Every MIME type has to lead back to this very row, so two rows cannot claim the same
        // one. The extensions and type codes below are held to the same rule.
        for (const auto& mime : mimes)
            EXPECT_EQ(Text(QOTypePreferredIdentifierForTag(QOTypeTagClass::kMIMEType, S(mime), nullptr)),
                      e.identifier)
                << mime;
        for (const auto& extension : words(e.extensions))
            EXPECT_EQ(Text(QOTypeIdentifierForFilenameExtension(S(extension))), e.identifier) << extension;
        // The codes stand in one run without separators, four bytes each, so "ABCDEFGH" would be
        // read as "ABCD" and "EFGH". The length must be a multiple of four: otherwise the step of
        // four would jump over the terminator.
        for (const char* code = e.osTypes; *code; code += 4)
            EXPECT_EQ(Text(QOTypePreferredIdentifierForTag(QOTypeTagClass::kOSType, S(std::string(code, 4)),
                                                           nullptr)),
                      e.identifier);
        // Every type except the roots and the categories reaches the item type.
        if (*e.parents) {
            // The categories are left out because they have no parents: public.app-category.music,
            // for one, does not conform to item.
            EXPECT_TRUE(QOTypeConformsTo(id, kQOTypeItem));
        }
    }
    // Every base constant is a row of the table.
    for (QOString* constant : {kQOTypeItem,
                               kQOTypeContent,
                               kQOTypeData,
                               kQOTypeDirectory,
                               kQOTypeFolder,
                               kQOTypeVolume,
                               kQOTypePackage,
                               kQOTypeBundle,
                               kQOTypeApplication,
                               kQOTypeApplicationBundle,
                               kQOTypeApplicationFile,
                               kQOTypeSymLink,
                               kQOTypeAliasFile,
                               kQOTypeURL,
                               kQOTypeFileURL,
                               kQOTypeText,
                               kQOTypePlainText,
                               kQOTypeRTF,
                               kQOTypeHTML,
                               kQOTypeXML,
                               kQOTypeSourceCode,
                               kQOTypeWebArchive,
                               kQOTypePDF,
                               kQOTypeImage,
                               kQOTypeJPEG,
                               kQOTypeTIFF,
                               kQOTypeGIF,
                               kQOTypePNG,
                               kQOTypeBMP,
                               kQOTypeAudiovisualContent,
                               kQOTypeAudio,
                               kQOTypeMP3,
                               kQOTypeMPEG4Audio,
                               kQOTypeMeridaneProtectedMPEG4Audio,
                               kQOTypeMovie,
                               kQOTypeMPEG,
                               kQOTypeMPEG4,
                               kQOTypeArchive,
                               kQOTypeZipArchive,
                               kQOTypeSpreadsheet,
                               kQOTypePresentation,
                               kQOTypeMessage,
                               kQOTypeEmailMessage,
                               kQOTypeMailMessage,
                               kQOTypeContact,
                               kQOTypeVCard,
                               kQOTypeFont,
                               kQOTypeExecutable,
                               kQOTypeUnixExecutable})
        EXPECT_TRUE(identifiers.count(Text(constant))) << Text(constant);
}

TEST(TypeRegistry, Descriptions) {
    QOAutoreleasePool pool;
    EXPECT_EQ(Text(QOTypeDescription(QOSTR("public.app-category.developer-tools"))), "Developer Tools");
    EXPECT_EQ(Text(QOTypeDescription(kQOTypeApplication)), "Application");
    QOString* png = QOTypeDescription(kQOTypePNG);
    // For PNG only a non-empty text is asked for, not its wording, unlike the two descriptions
    // above.
    ASSERT_NE(png, nullptr);
    EXPECT_GT(png->length(), 0u);
    // A "dyn." identifier of a MIME type is described as the type is.
    QOString* dynamicText =
        QOTypePreferredIdentifierForTag(QOTypeTagClass::kMIMEType, QOSTR("text/x-makefile"), kQOTypeImage);
    // The demand for an image forces a "dyn." identifier, as with "txt" in the round-trip test. It
    // must still be described in the same words as public.make-source.
    EXPECT_TRUE(QOTypeIsDynamic(dynamicText));
    EXPECT_EQ(Text(QOTypeDescription(dynamicText)), Text(QOTypeDescription(QOSTR("public.make-source"))));
    for (const char* none : {"", "org.example.undeclared"})
        EXPECT_EQ(QOTypeDescription(S(none)), nullptr) << none;
    // A MIME type the shared database does not register has no description, whatever file its
    // name could reach: the database's sources ("packages/freedesktop.org.xml" is one) and names
    // with "." or ".." parts are not types of it.
    for (const char* mime : {"application/x-rovan-unregistered", "packages/freedesktop.org",
                             "../mime/packages", "text/..", "./text", "text/plain/"}) {
        QOString* dynamic = QOTypePreferredIdentifierForTag(QOTypeTagClass::kMIMEType, S(mime), nullptr);
        // These odd texts are still accepted as tags; only their description is missing. The check
        // has to come first, since a null identifier has no description either and would let the
        // next line pass for the wrong reason.
        ASSERT_TRUE(QOTypeIsDynamic(dynamic)) << mime;
        EXPECT_EQ(QOTypeDescription(dynamic), nullptr) << mime;
    }
    EXPECT_EQ(QOTypeDescription(QOTypeIdentifierForFilenameExtension(QOSTR("zzqqxx-unknown"))), nullptr);
    EXPECT_EQ(QOTypeDescription(nullptr), nullptr);
}

TEST(TypeRegistry, DirectChildren) {
    QOAutoreleasePool pool;
    // Looks for a few known children and not for an exact list, because children can also come
    // from the MIME database.
    const auto images = Children("public.image");
    for (const char* child : {"public.png", "public.jpeg", "public.svg-image"})
        EXPECT_NE(std::find(images.begin(), images.end(), child), images.end()) << child;
    const auto folders = Children("public.folder");
    EXPECT_NE(std::find(folders.begin(), folders.end(), "public.volume"), folders.end());
    // Only direct children: the plain text's children are not the text's.
    const auto texts = Children("public.text");
    // These two checks belong together: public.plain-text is directly below public.text, while
    // public.log must not show up one level too high.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "public.plain-text"), texts.end());
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "public.log"), texts.end());
    // Every child found, from the table or from the database, conforms to its parent.
    for (const char* parent : {"public.plain-text", "public.image", "public.data", "public.xml"})
        for (const auto& child : Children(parent))
            EXPECT_TRUE(QOTypeConformsTo(S(child), S(parent))) << child << " below " << parent;
    EXPECT_EQ(Children("").size(), 0u);
    EXPECT_EQ(Children("org.example.undeclared").size(), 0u);
}

TEST(TypeRegistry, DefaultApplicationsGoByTheMIMEType) {
    QOAutoreleasePool pool;
    // Three ways to have no default application: no type, a "dyn." identifier of an unknown
    // extension, and the item type, which is declared.
    EXPECT_FALSE(QOTypeHasDefaultApplication(nullptr));
    EXPECT_FALSE(QOTypeHasDefaultApplication(QOTypeIdentifierForFilenameExtension(QOSTR("zzqqxx-unknown"))));
    EXPECT_FALSE(QOTypeHasDefaultApplication(kQOTypeItem));
}

TEST(TypeRegistry, ApplicationsByBundleIdentifier) {
    QOAutoreleasePool pool;
    // The last two are paths that could lead to an entry file. An identifier is looked up as a
    // name and must not be followed as a path.
    for (const char* id :
         {"", "no.such.application.here", "../applications/vim", "/usr/share/applications/vim"})
        EXPECT_EQ(QOApplicationURLsForBundleIdentifier(S(id))->count(), 0u) << id;
    EXPECT_EQ(QOApplicationURLsForBundleIdentifier(nullptr)->count(), 0u);

    // An entry the system has: its identifier leads to its file.
    const std::filesystem::path entry = rovantest::FirstSystemDesktopEntry();
    // The checks above need no installed entry and have already run, so only the rest is skipped.
    if (entry.empty()) GTEST_SKIP() << "no desktop entries on this machine";
    // stem takes off the last extension only: "org.example.App.desktop" becomes "org.example.App",
    // with the inner dots kept.
    const std::string id = entry.stem().string();
    QOArray* urls = QOApplicationURLsForBundleIdentifier(S(id));
    ASSERT_GE(urls->count(), 1u) << id;
    QOURL* url = static_cast<QOURL*>(urls->objectAtIndex(0));
    ASSERT_TRUE(url->isFileURL());
    // Only the file names are compared, so an entry of the same name in another data folder would
    // do as well.
    EXPECT_EQ(std::filesystem::path(url->path()->utf8()).filename(), entry.filename());
}

// The default application of a file: a private desktop entry made the default for plain text in
// the test home's data and configuration folders, so the answer does not depend on the machine.
TEST(TypeRegistry, DefaultApplicationOfAFile) {
    QOAutoreleasePool pool;
    namespace fs = std::filesystem;
    const fs::path home = rovantest::TestHome();
    const fs::path apps = home / ".local/share/applications";
    fs::create_directories(apps);
    const fs::path entry = apps / "rovan-test-editor.desktop";
    // The temporary stream closes at the end of the statement, so the entry is complete on disk
    // before the first question is asked.
    std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Rovan Test Editor\n"
                            "Exec=/bin/true %f\nMimeType=text/plain;\n";
    // The entry says which types it opens; this file is what makes it the default for plain text.
    std::ofstream(home / ".config/mimeapps.list")
        << "[Default Applications]\ntext/plain=rovan-test-editor.desktop\n";
    rovantest::TempDir dir;
    dir.file("notes.txt", "some plain text\n");
    QOURL* text = QOURL::fileURLWithPath(S((dir / "notes.txt").string()));

    // The registry may have read the folders before the entry was written: it sees the new
    // entry once its folder monitor reports it.
    QOURL* app = nullptr;
    // Sleeps at most 100 times 20,000 microseconds, two seconds in all, and stops at the first
    // answer. The check after the loop turns a timeout into a failure.
    for (int i = 0; i < 100 && !app; ++i) {
        app = QODefaultApplicationURLForURL(text);
        if (!app) usleep(20000);
    }
    ASSERT_NE(app, nullptr);
    EXPECT_TRUE(app->isFileURL());
    // The whole path is compared here, since an editor installed on the machine would also be an
    // answer but not the right one.
    EXPECT_EQ(fs::path(app->path()->utf8()), entry);

    EXPECT_EQ(QODefaultApplicationURLForURL(nullptr), nullptr);
    EXPECT_EQ(QODefaultApplicationURLForURL(QOURL::fileURLWithPath(S((dir / "missing.txt").string()))),
              nullptr);
    // The path ends in ".txt" like the file above, yet a URL that is not a file URL gets no
    // application.
    EXPECT_EQ(QODefaultApplicationURLForURL(QOURL::URLWithString(S("https://example.org/a.txt"))), nullptr);
}

// An application's name is its desktop entry's Name, translated for the user's language where the
// entry has a translation; anything that is not a usable desktop entry has none.
TEST(TypeRegistry, ApplicationDisplayNames) {
    QOAutoreleasePool pool;
    rovantest::TempDir dir;
    // Writes the text under the given name in the temporary folder and returns its file URL. The
    // folder must outlive the URLs' use, as its files are read only when a name is asked for.
    const auto entry = [&](const char* name, const std::string& text) {
        std::ofstream(dir / name) << text;
        return QOURL::fileURLWithPath(S((dir / name).string()));
    };
    QOURL* plain =
        entry("plain.desktop", "[Desktop Entry]\nType=Application\nName=Rovan Notes\nExec=/bin/true\n");
    QOURL* translated = entry("translated.desktop", "[Desktop Entry]\nType=Application\nName=Rovan Notes\n"
                                                    "Name[de]=Rovan Notizen\nExec=/bin/true\n");
    // A complete application entry except that TryExec names a program that does not exist, which
    // marks the application as not installed.
    QOURL* noProgram = entry("gone.desktop", "[Desktop Entry]\nType=Application\nName=Gone\n"
                                             "TryExec=/no/such/program\nExec=/no/such/program\n");
    // A valid desktop entry with a name, but of type Link, so it is no application.
    QOURL* link = entry("link.desktop", "[Desktop Entry]\nType=Link\nName=A Link\nURL=https://example.org\n");
    QOURL* notAnEntry = entry("notes.txt", "some plain text\n");

    const char* saved = getenv("LANGUAGE");
    // The text is copied because setenv may invalidate the pointer that getenv returned. After
    // this the pointer only tells whether the variable was set.
    const std::string old = saved ? saved : "";
    setenv("LANGUAGE", "de", 1);
    // The checks up to the restore do not end the test on failure, so the language is put back
    // even if one of them fails.
    EXPECT_EQ(Text(QOApplicationDisplayName(translated)), "Rovan Notizen");
    EXPECT_EQ(Text(QOApplicationDisplayName(plain)), "Rovan Notes");
    setenv("LANGUAGE", "fr", 1);
    // The entry has no French name, so the untranslated one is used.
    EXPECT_EQ(Text(QOApplicationDisplayName(translated)), "Rovan Notes");
    // An unset variable is removed again and not set to "", which would leave the environment
    // different for later tests.
    if (saved)
        setenv("LANGUAGE", old.c_str(), 1);
    else
        unsetenv("LANGUAGE");

    // The null needs its cast because the list's type is deduced from elements that must all have
    // the same type. The failure message checks for null before it asks for the URL's text.
    for (QOURL* none :
         {noProgram, link, notAnEntry, QOURL::fileURLWithPath(S((dir / "missing.desktop").string())),
          QOURL::URLWithString(S("https://example.org/a.desktop")), static_cast<QOURL*>(nullptr)})
        EXPECT_EQ(QOApplicationDisplayName(none), nullptr) << (none ? Text(none->absoluteString()) : "null");
}

class RunningApplications : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the six X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char name[] = "/tmp/rovan-types-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        fFolder = name;
        // Resolves the /proc link to the program's real path, so that the tests can link to it,
        // copy it and name it in an entry.
        fSelf = std::filesystem::canonical("/proc/self/exe");
    }
    // GoogleTest calls this even when SetUp failed; the path is then empty and names nothing to
    // remove. Links are removed as links, so the running test program that one of them points to
    // stays.
    void TearDown() override { std::filesystem::remove_all(fFolder); }
    // Writes an entry whose Exec line is the given text as it stands, arguments included, and
    // returns the file's path.
    std::string Entry(const std::string& name, const std::string& exec) {
        const std::filesystem::path path = fFolder / name;
        std::ofstream(path) << "[Desktop Entry]\nType=Application\nName=Test\nExec=" << exec << "\n";
        return path.string();
    }
    std::filesystem::path fFolder, fSelf;
};

TEST_F(RunningApplications, ByProgramPathLinkAndDesktopEntry) {
    QOAutoreleasePool pool;
    // This test's own program runs; a link to it names the same program.
    const std::filesystem::path link = fFolder / "link-to-self";
    std::filesystem::create_symlink(fSelf, link);
    // A copy of a program that nobody started.
    const std::filesystem::path idle = fFolder / "idle-program";
    // The copy has the same bytes as the running program but is another file, so it must count as
    // not running: equal contents are not enough.
    std::filesystem::copy_file(fSelf, idle);
    struct Case {
        std::string path;
        bool running;
    };
    // The entries are written while this list is built, before the first question. The
    // "self.desktop" row adds "--flag %f" after the program, so the arguments must not take part
    // in the comparison.
    for (const Case& c : {
             Case{fSelf.string(), true},
             Case{link.string(), true},
             Case{Entry("self.desktop", fSelf.string() + " --flag %f"), true},
             Case{idle.string(), false},
             Case{Entry("idle.desktop", idle.string()), false},
             Case{Entry("missing.desktop", "/no/such/program"), false},
             Case{(fFolder / "no-such-file").string(), false},
             Case{"", false},
         })
        EXPECT_EQ(QOApplicationIsRunningAtPath(S(c.path)), c.running) << c.path;
    EXPECT_FALSE(QOApplicationIsRunningAtPath(nullptr));
}

// The caches are shared by every thread.
TEST(TypeRegistry, AnswersAreTheSameOnEveryThreadTsan) {
    // The threads only count their failures, and one check after they have ended reports the sum.
    std::atomic<int> wrong{0};
    // Each thread gets its own copy of t, because the loop variable moves on while the threads
    // run. The counter is shared by reference.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&wrong, t] {
            // Every thread needs a pool of its own for the strings it asks for.
            QOAutoreleasePool pool;
            for (int i = 0; i < 200; ++i) {
                // There are 50 names, zz0 to zz49, and each thread goes round them four times.
                // Thread t starts t names ahead, so i = 49 in thread 1 gives zz0 again. The
                // threads thus ask for the same new names at nearly the same time, and later
                // rounds repeat names already asked for.
                const std::string ext = "zz" + std::to_string((i + t) % 50);
                QOString* id = QOTypeIdentifierForFilenameExtension(S(ext));
                // The way back to the tag would show an answer mixed up with that of another
                // thread, since each name has its own identifier.
                if (Text(QOTypePreferredTag(id, QOTypeTagClass::kFilenameExtension)) != ext) ++wrong;
                if (!QOTypeConformsTo(QOTypeIdentifierForFilenameExtension(QOSTR("png")), kQOTypeImage))
                    ++wrong;
                if (!QOTypeConformsTo(id, kQOTypeData)) ++wrong;
            }
        });
    // All threads must have ended before the sum is read and before the counter they refer to goes
    // out of scope.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
