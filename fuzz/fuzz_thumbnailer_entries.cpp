// Thumbnailer key files from the data folders (any bytes), and the command lines they give.
// Any bytes read as an entry or none, and:
// - the same bytes give the same entry twice;
// - an entry has an Exec line that expands and at least one MIME type holding a "/";
// - what the values of %u, %i, %o and %s hold never changes how many arguments the command has,
//   nor any argument without a code: two expansions with different odd values (spaces, quotes,
//   a newline, "$(x)", a leading "-") agree everywhere but where a code stood, and an argument
//   that was exactly "%i" is exactly the path.
//
// Input: the whole input is the key file's bytes.
#include "support/FuzzSupport.h"

#include "Platform/Object/QOCheck.h"
#include "Platform/Preview/OVThumbnailers.h"

#include <glib.h>

#include <string>
#include <vector>

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    auto entry = OVThumbnailerParseEntry(bytes, size);
    auto again = OVThumbnailerParseEntry(bytes, size);
    QO_FATAL_CHECK(entry.has_value() == again.has_value(), "two reads of one key file differ");
    if (!entry) return;
    QO_FATAL_CHECK(entry->exec == again->exec && entry->mimeTypes == again->mimeTypes, "two reads differ");
    QO_FATAL_CHECK(!entry->mimeTypes.empty(), "an entry without MIME types");
    for (const std::string& type : entry->mimeTypes)
        QO_FATAL_CHECK(type.find('/') != std::string::npos, "a MIME type without a slash");

    const std::string oddPath = "/t/a b\"c'd\n-$(x)`y`;|&.txt", plainPath = "/t/p";
    auto odd = OVThumbnailerExpandExec(entry->exec, "file:///t/a%20b", oddPath, "/o/out put.png", 1024);
    auto plain = OVThumbnailerExpandExec(entry->exec, "u", plainPath, "o", 1);
    QO_FATAL_CHECK(odd && plain, "an entry whose Exec does not expand");
    QO_FATAL_CHECK(odd->size() == plain->size(), "the values changed the number of arguments");
    gint argc = 0;
    gchar** argv = nullptr;
    QO_FATAL_CHECK(g_shell_parse_argv(entry->exec.c_str(), &argc, &argv, nullptr), "Exec does not parse");
    QO_FATAL_CHECK(size_t(argc) == odd->size(), "an argument count unlike the parser's");
    for (gint i = 0; i < argc; ++i) {
        const std::string token = argv[i];
        if (token.find('%') == std::string::npos) {
            QO_FATAL_CHECK((*odd)[i] == token && (*plain)[i] == token, "an argument without a code changed");
        } else if (token == "%i") {
            QO_FATAL_CHECK((*odd)[i] == oddPath && (*plain)[i] == plainPath, "%i is not the path");
        }
    }
    g_strfreev(argv);
}
