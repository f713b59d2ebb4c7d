// Clipping and location files read back from the file system: any bytes other programs (or an
// earlier version of a file) left under a clipping's or a location file's name.
// - A clipping reads as a main kind and typed data (4-byte codes to data) or as a status; what
//   reads, written as a clipping again, reads back the same; the node's answer is the bytes'.
// - A clipping made in a folder from what was read reads back the same through the node layer.
// - A location entry reads as a link or not; a link's URL holds no control character; its URL and
//   name written as an entry read back the same; the node is a location exactly then.
//
// Input: the first line "location" takes the rest as a location file; otherwise the whole input
// is a clipping file.
#include "support/FuzzSupport.h"

#include "Platform/NodeServices/NSInternal.h"
#include "Platform/NodeServices/NodeClippings.h"
#include "Platform/NodeServices/NodeServices.h"
#include "Platform/Object/QOCheck.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace {

std::string gFolder;
std::string gClipping;
std::string gLocation;

NodeRef ClipFuzzNode(const std::string& path) {
    return NodeCopyFromURL(QOURL::fileURLWithPath(QOString::stringWithUTF8String(path.c_str())), nullptr, 0);
}

void CheckClippingData(KFDictionaryRef data) {
    QO_FATAL_CHECK(data != nullptr, "a clipping read without data");
    for (QOObject* key : *data->allKeys()) {
        QO_FATAL_CHECK(key->isKindOfClass(QOData::Class()) && static_cast<QOData*>(key)->length() == 4,
                       "a clipping key that is no 4-byte code");
        QOObject* value = data->objectForKey(key);
        QO_FATAL_CHECK(value && value->isKindOfClass(QOData::Class()), "a clipping value that is no data");
    }
}

void CheckClipping(std::string_view bytes) {
    OSType kind = 0;
    QODictionary* data = nullptr;
    const OSStatus status = ns::ParseClipping(bytes, &kind, &data);
    QO_FATAL_CHECK(status == kNodeNoErr || status == kNodeBadClippingErr || status == kNodeClippingTooLargeErr,
                   "an unexpected status " + std::to_string(status));
    QO_FATAL_CHECK((status == kNodeNoErr) == (data != nullptr), "a status that does not match the data");
    QOStrong<QODictionary> held = QOStrong<QODictionary>::Adopt(data);

    // The node answers what the bytes answer.
    rovanfuzz::WriteFile(gClipping, bytes);
    NodeRef node = ClipFuzzNode(gClipping);
    QO_FATAL_CHECK(node != nullptr, "no node for the clipping file");
    OSType nodeKind = 0;
    KFDictionaryRef nodeData = nullptr;
    const OSStatus nodeStatus = GetNodeDataAsClipping(node, &nodeKind, &nodeData);
    QOStrong<QODictionary> nodeHeld = QOStrong<QODictionary>::Adopt(const_cast<QODictionary*>(nodeData));
    QO_FATAL_CHECK(nodeStatus == status, "the node's status differs from the bytes'");
    NodeKindFlags kinds = kNodeIsClipping;
    NodeIs(node, &kinds);
    QO_FATAL_CHECK(kinds == kNodeIsClipping, "a clipping file without the clipping kind");
    DisposeNode(node);
    unlink(gClipping.c_str());
    if (!data) return;
    QO_FATAL_CHECK(nodeKind == kind && nodeData && nodeData->isEqual(data), "the node read other data");
    CheckClippingData(data);

    // Written again, it reads back the same.
    std::string again;
    OSStatus writeStatus = kNodeNoErr;
    QO_FATAL_CHECK(ns::ClippingBytes(kind, data, again, &writeStatus), "what was read does not write");
    OSType kind2 = 0;
    QODictionary* data2 = nullptr;
    QO_FATAL_CHECK(ns::ParseClipping(again, &kind2, &data2) == kNodeNoErr, "a written clipping does not read");
    QOStrong<QODictionary> held2 = QOStrong<QODictionary>::Adopt(data2);
    QO_FATAL_CHECK(kind2 == kind && data2->isEqual(data), "a clipping written and read again differs");

    // Made in a folder, it reads back the same.
    NodeRef folder = ClipFuzzNode(gFolder);
    NodeRef made = nullptr;
    const OSStatus createStatus = NodeCreateNewClipping(folder, QOSTR("made"), nullptr, nullptr, kind, data, &made, 0);
    QO_FATAL_CHECK(createStatus == kNodeNoErr || createStatus == kNodeClippingTooLargeErr,
                   "a clipping that was read cannot be made: " + std::to_string(createStatus));
    if (made) {
        OSType madeKind = 0;
        KFDictionaryRef madeData = nullptr;
        QO_FATAL_CHECK(GetNodeDataAsClipping(made, &madeKind, &madeData) == kNodeNoErr, "a made clipping does not read");
        QO_FATAL_CHECK(madeKind == kind && madeData->isEqual(data), "a made clipping reads other data");
        madeData->release();
        unlink((gFolder + "/made." + kClippingExtension).c_str());
        DisposeNode(made);
    }
    DisposeNode(folder);
}

void CheckLocation(std::string_view bytes) {
    std::string url, name;
    const bool link = ns::ParseLocationEntry(bytes, &url, &name);
    if (link) {
        QO_FATAL_CHECK(ns::IsValidLocationURLText(url), "a location's URL holds a control character");
        std::string url2, name2;
        QO_FATAL_CHECK(ns::ParseLocationEntry(ns::LocationEntryBytes(url, name), &url2, &name2),
                       "a written location entry does not read");
        QO_FATAL_CHECK(url2 == url && name2 == name, "a location entry written and read again differs");
    }
    rovanfuzz::WriteFile(gLocation, bytes);
    NodeRef node = ClipFuzzNode(gLocation);
    NodeKindFlags kinds = kNodeIsLocation;
    NodeIs(node, &kinds);
    const bool small = bytes.size() <= kMaxLocationFileSize;
    QO_FATAL_CHECK((kinds == kNodeIsLocation) == (link && small), "the node's location kind differs from the bytes'");
    DisposeNode(node);
    unlink(gLocation.c_str());
}

} // namespace

void rovanfuzz::SetUpTarget(const std::string& home) {
    gFolder = home + "/clippings";
    mkdir(gFolder.c_str(), 0700);
    gClipping = home + "/fuzz." + kClippingExtension;
    gLocation = home + "/fuzz.desktop";
}

void rovanfuzz::TestInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view kLocation = "location\n";
    if (bytes.substr(0, kLocation.size()) == kLocation)
        CheckLocation(bytes.substr(kLocation.size()));
    else
        CheckClipping(bytes);
}
