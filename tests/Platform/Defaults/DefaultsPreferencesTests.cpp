// Preference domains: values of every kind through a file, memory answers before the file,
// the managed layer, malformed, damaged and atomic files, temporary files of killed writers,
// failed writes, two processes, the system setting, the store's base class and the
// sudden-termination count.
#include "DefaultsTestSupport.h"

#include "Platform/Defaults/KRShowAllExtensions.h"
#include "Platform/Defaults/QODistributedNotificationCenter.h"
#include "Platform/Defaults/QOPreferences.h"
#include "Platform/Defaults/QOProcessInfo.h"
#include "Platform/Defaults/QOUserDefaults.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOData.h"
#include "Platform/Object/QODate.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOLog.h"
#include "Platform/Object/QONotificationCenter.h"
#include "Platform/Object/QONull.h"
#include "Platform/Object/QOPropertyList.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Object/QOValue.h"
#include "support/RunLoopSupport.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace rovantest;

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The dictionary a domain file holds, or null when it is not a readable domain.
QOStrong<QODictionary> ReadDomainFile(const std::string& path) {
    std::string bytes = ReadText(path);
    int32_t status = 0;
    std::string message;
    QOStrong<QOObject> o = QOStrong<QOObject>::Adopt(
        QOPropertyList::newFromBytes(bytes.data(), bytes.size(), QOPropertyListImmutable, &status, &message));
    if (!o || !o->isKindOfClass(QODictionary::Class())) return {};
    return QOStrong<QODictionary>(static_cast<QODictionary*>(o.get()));
}

// Counts a local notification (with an optional object filter) for the length of a scope.
class NoteCounter {
public:
    NoteCounter(QOString* name, QOObject* object) {
        fToken = QONotificationCenter::defaultCenter()->addObserverForName_object_usingBlock(
            name, object, [this](QONotification* note) {
                ++fCount;
                fLast = note->userInfo();
            });
    }
    ~NoteCounter() { QONotificationCenter::defaultCenter()->removeObserver(fToken); }
    int count() const { return fCount; }
    QODictionary* lastUserInfo() const { return fLast; }

private:
    QOObject* fToken = nullptr;
    int fCount = 0;
    QOStrong<QODictionary> fLast;
};

// Arrays inside arrays, `depth` deep.
std::string NestedArrays(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += "<array>";
    for (int i = 0; i < depth; ++i)
        s += "</array>";
    return s;
}

// Whether a value read is there and equals the expected one.
bool Holds(QOObject* read, const QOObject* expected) {
    return read && read->isEqual(expected);
}

// Takes every log record for the length of a scope (records may come from the watcher thread).
class LogCapture {
public:
    LogCapture() {
        QOLogSetSinkForTesting([this](const QOLogRecord& r) {
            std::lock_guard<std::mutex> l(fLock);
            fMessages.push_back(r.message);
        });
    }
    ~LogCapture() { QOLogSetSinkForTesting(nullptr); }
    // How many messages logged so far hold `text`.
    size_t count(const std::string& text) const {
        std::lock_guard<std::mutex> l(fLock);
        return size_t(std::count_if(fMessages.begin(), fMessages.end(),
                                    [&](const std::string& m) { return m.find(text) != std::string::npos; }));
    }

private:
    mutable std::mutex fLock;
    std::vector<std::string> fMessages;
};

class DefaultsDomain : public DefaultsTest {
protected:
    QOPreferencesDomain* domain() { return QOPreferencesDomain::domainNamed(QOSTR("com.meridane.rovan")); }
    std::string domainFile() { return userFolder() + "/com.meridane.rovan.plist"; }
    std::string keptAsideFile() { return domainFile() + ".corrupt"; }
    // The names in the domain folder that have the form of the domain's temporary files.
    std::vector<std::string> temporaryFiles() {
        std::vector<std::string> found;
        const std::string prefix = ".com.meridane.rovan.plist.";
        for (const fs::directory_entry& e : fs::directory_iterator(userFolder())) {
            std::string name = e.path().filename().string();
            if (name.size() == prefix.size() + 6 && name.starts_with(prefix) && e.is_regular_file() &&
                std::all_of(name.begin() + prefix.size(), name.end(), [](char c) { return std::isalnum(c); }))
                found.push_back(name);
        }
        return found;
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------

TEST_F(DefaultsDomain, EveryPropertyListKindRoundTripsThroughTheFile) {
    QOAutoreleasePool pool;
    const uint8_t bytes[] = {0, 1, 0xFE, 0xFF};
    QOMutableDictionary* nested = QOMutableDictionary::dictionary();
    nested->setObject_forKey(QOArray::arrayWithObjects({QOSTR("a"), QONumber::numberWithInt(2)}),
                             QOSTR("list"));
    nested->setObject_forKey(QODictionary::dictionary(), QOSTR("empty"));
    const std::pair<const char*, QOObject*> cases[] = {
        {"string", QOSTR("text with <tags> & \"quotes\", \xC3\xA9t\xC3\xA9 \xF0\x9F\x93\x81")},
        {"emptyString", QOString::emptyString()},
        {"int", QONumber::numberWithLongLong(-9223372036854775807LL - 1)},
        {"uint", QONumber::numberWithUnsignedLongLong(18446744073709551615ULL)},
        {"double", QONumber::numberWithDouble(0.1)},
        {"true", QOBoolean::True()},
        {"false", QOBoolean::False()},
        {"data", QOData::dataWithBytes(bytes, sizeof bytes)},
        {"date", QODate::dateWithTimeIntervalSinceReferenceDate(700000000)},
        {"array", QOArray::arrayWithObjects({QOSTR("x"), QOBoolean::True(), QOArray::array()})},
        {"dict", nested},
    };
    for (auto& [key, value] : cases)
        ASSERT_TRUE(domain()->setObject_forKey(value, Str(key))) << key;
    ASSERT_TRUE(domain()->synchronize());

    // A fresh start reads everything back from the file alone.
    QOPreferences::ResetForTesting();
    QOPreferencesDomain* fresh = domain();
    for (auto& [key, value] : cases) {
        QOObject* read = fresh->objectForKey(Str(key));
        ASSERT_NE(read, nullptr) << key;
        EXPECT_TRUE(read->isEqual(value)) << key;
        EXPECT_EQ(read->qoClass() == QOBoolean::Class(), value->qoClass() == QOBoolean::Class()) << key;
    }
    EXPECT_EQ(fresh->dictionaryRepresentation()->count(), std::size(cases));
}

TEST_F(DefaultsDomain, ReadsAnswerFromMemoryBeforeTheFileIsWritten) {
    QOAutoreleasePool pool;
    QOPreferencesDomain* d = domain();
    // Hold the domain's file lock, as another process writing would: the file cannot change.
    std::string lockPath = userFolder() + "/.com.meridane.rovan.plist.lock";
    int lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lockFd, 0);
    ASSERT_EQ(flock(lockFd, LOCK_EX), 0);

    ASSERT_TRUE(d->setObject_forKey(QOSTR("fresh"), QOSTR("Key")));
    EXPECT_TRUE(d->objectForKey(QOSTR("Key"))->isEqual(QOSTR("fresh")));
    std::thread([&] { // and on another thread too
        QOAutoreleasePool threadPool;
        QOObject* v = d->objectForKey(QOSTR("Key"));
        EXPECT_TRUE(v && v->isEqual(QOSTR("fresh")));
    })
        .join();
    EXPECT_TRUE(d->hasPendingChanges());
    EXPECT_FALSE(fs::exists(domainFile()));

    close(lockFd);
    // Without synchronize, the write reaches the file soon.
    EXPECT_TRUE(SpinMainRunLoopUntil(
        [&] {
            QOStrong<QODictionary> file = ReadDomainFile(domainFile());
            return file && file->objectForKey(QOSTR("Key")) && !d->hasPendingChanges();
        },
        15.0));
}

TEST_F(DefaultsDomain, RemovalAndRefusedValues) {
    QOAutoreleasePool pool;
    QOPreferencesDomain* d = domain();
    ASSERT_TRUE(d->setObject_forKey(QONumber::numberWithInt(1), QOSTR("Gone")));
    ASSERT_TRUE(d->synchronize());
    ASSERT_TRUE(d->removeObjectForKey(QOSTR("Gone")));
    EXPECT_EQ(d->objectForKey(QOSTR("Gone")), nullptr);
    ASSERT_TRUE(d->synchronize());
    EXPECT_EQ(ReadDomainFile(domainFile())->objectForKey(QOSTR("Gone")), nullptr);

    // What a property list cannot hold is refused and changes nothing (it could never be written).
    const std::pair<const char*, QOObject*> refused[] = {
        {"null placeholder", QONull::null()},
        {"boxed point", QOValue::valueWithPoint({1, 2})},
        {"url", QOURL::URLWithString(QOSTR("file:///tmp"))},
        {"array holding a url", QOArray::arrayWithObject(QOURL::URLWithString(QOSTR("file:///tmp")))},
    };
    for (auto& [what, value] : refused) {
        EXPECT_FALSE(d->setObject_forKey(value, QOSTR("Refused"))) << what;
        EXPECT_EQ(d->objectForKey(QOSTR("Refused")), nullptr) << what;
    }
    EXPECT_FALSE(d->setObject_forKey(QOSTR("v"), nullptr));

    // A mutable value is copied: editing it later does not reach the domain.
    QOMutableDictionary* edited = QOMutableDictionary::dictionary();
    edited->setObject_forKey(QOSTR("before"), QOSTR("k"));
    ASSERT_TRUE(d->setObject_forKey(edited, QOSTR("Dict")));
    edited->setObject_forKey(QOSTR("after"), QOSTR("k"));
    auto* stored = static_cast<QODictionary*>(d->objectForKey(QOSTR("Dict")));
    EXPECT_TRUE(stored->objectForKey(QOSTR("k"))->isEqual(QOSTR("before")));
    EXPECT_FALSE(stored->isMutable());
}

TEST_F(DefaultsDomain, MalformedFileReadsAsEmptyAndIsKeptAsideBeforeTheNextWriteReplacesIt) {
    const std::pair<const char*, std::string> files[] = {
        {"empty", ""}, // as a program rewriting the file in place leaves it for a moment
        {"not xml", "garbage \x01\x02"},
        {"binary form", std::string("bplist00\xD1\x01\x02", 11)},
        {"truncated", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><str"},
        {"key without value", PlistXML("<key>a</key>\n")},
        {"root is an array", "<plist version=\"1.0\"><array><string>a</string></array></plist>"},
        {"too deep", "<plist version=\"1.0\">" + NestedArrays(600) + "</plist>"},
    };
    for (auto& [what, text] : files) {
        SCOPED_TRACE(what);
        QOAutoreleasePool pool;
        QOPreferences::ResetForTesting();
        fs::remove(keptAsideFile());
        WriteText(domainFile(), text);
        QOPreferencesDomain* d = domain();
        EXPECT_EQ(d->dictionaryRepresentation()->count(), 0u);
        EXPECT_EQ(d->objectForKey(QOSTR("a")), nullptr);
        ASSERT_TRUE(d->setObject_forKey(QOSTR("b"), QOSTR("New")));
        ASSERT_TRUE(d->synchronize());
        QOStrong<QODictionary> file = ReadDomainFile(domainFile());
        ASSERT_TRUE(file);
        EXPECT_TRUE(file->objectForKey(QOSTR("New"))->isEqual(QOSTR("b")));
        EXPECT_TRUE(fs::exists(keptAsideFile()));
        EXPECT_EQ(ReadText(keptAsideFile()), text);
    }
    // A folder where the file should be: reads as empty, and a write fails instead of lying.
    QOAutoreleasePool pool;
    QOPreferences::ResetForTesting();
    fs::remove(domainFile());
    fs::create_directories(domainFile());
    QOPreferencesDomain* d = domain();
    EXPECT_EQ(d->dictionaryRepresentation()->count(), 0u);
    ASSERT_TRUE(d->setObject_forKey(QOSTR("b"), QOSTR("New")));
    EXPECT_FALSE(d->synchronize());
    EXPECT_TRUE(d->hasPendingChanges());
    EXPECT_TRUE(d->objectForKey(QOSTR("New"))->isEqual(QOSTR("b")));
}

// A preference file that is not a regular file (a FIFO, which would hold every reader that
// opens it until a writer comes; a symbolic link; a socket) is refused: the domain reads as empty,
// the refusal is logged once, and a write never replaces what is there. The reads run on a thread
// of their own with a deadline; a FIFO that held them is opened for writing to let them go.
TEST_F(DefaultsDomain, APreferenceFileThatIsNotARegularFileIsRefusedAndLeftAlone) {
    const std::string target = configHome() + "/elsewhere.plist";
    const std::string values = PlistXML("<key>Stored</key><string>s</string>\n");
    const struct {
        const char* what;
        bool managed;
        int kind; // 0 FIFO, 1 symbolic link to a file of values, 2 socket
    } cases[] = {
        {"a FIFO as the user's file", false, 0},
        {"a FIFO as the managed file", true, 0},
        {"a link as the user's file", false, 1},
        {"a socket as the user's file", false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QOAutoreleasePool pool;
        QOPreferences::ResetForTesting();
        const std::string path = (c.managed ? managedFolder() : userFolder()) + "/com.meridane.rovan.plist";
        fs::create_directories(fs::path(path).parent_path());
        fs::remove(path);
        int socketFd = -1;
        switch (c.kind) {
        case 0:
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            break;
        case 1:
            WriteText(target, values);
            fs::create_symlink(target, path);
            break;
        default: {
            socketFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            ASSERT_LT(path.size(), sizeof address.sun_path);
            std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
            ASSERT_EQ(bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            break;
        }
        }
        const fs::file_status before = fs::symlink_status(path);
        LogCapture log;

        std::atomic<bool> read{false};
        size_t count = 99;
        std::thread reader([&] {
            QOAutoreleasePool inner;
            count = domain()->dictionaryRepresentation()->count();
            domain()->reloadNow();
            read = true;
        });
        const bool inTime = WaitUntil([&] { return read.load(); }, 30.0);
        if (!inTime && c.kind == 0) {
            // Let every reader held by the FIFO go (each opening is held again), then take it away.
            WaitUntil(
                [&] {
                    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0) close(fd);
                    return read.load();
                },
                30.0);
            fs::remove(path);
        }
        reader.join();
        if (socketFd >= 0) close(socketFd);
        ASSERT_TRUE(inTime) << "reading the domain waited on the file";
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(domain()->objectForKey(QOSTR("Stored")), nullptr);
        EXPECT_EQ(log.count(path + " is not a regular file"), 1u) << "refused, and logged once";

        // A write goes to the user's file: it is refused where that is the file refused.
        ASSERT_TRUE(domain()->setObject_forKey(QOSTR("n"), QOSTR("New")));
        EXPECT_EQ(domain()->synchronize(), c.managed);
        EXPECT_EQ(fs::symlink_status(path).type(), before.type()) << "what was there is replaced";
        if (c.kind == 1) { EXPECT_EQ(ReadText(target), values); }
        fs::remove(path);
    }
}

TEST_F(DefaultsDomain, AValueThatDoesNotParseIsLeftOutAndTheOthersAreKept) {
    // The good entries hold text that only reads right when each entry is read from the file's own
    // bytes: an entity, an escaped carriage return, character data that looks like a tag.
    const std::string before = "<key>Before</key><string>a &amp; b&#13;c</string>\n";
    const std::string after = "<key>After</key><string><![CDATA[<not a tag>]]></string>\n"
                              "<key>When</key><date>2001-01-01T00:01:40Z</date>\n";
    const std::pair<const char*, std::string> bad[] = {
        {"integer that is not one", "<key>Bad</key><integer>12x</integer>\n"},
        {"date that is not one", "<key>Bad</key><date>yesterday</date>\n"},
        {"unknown element", "<key>Bad</key><colour>red</colour>\n"},
        {"element inside a string", "<key>Bad</key><string>a<b/>c</string>\n"},
        {"bad value deep inside", "<key>Bad</key><dict><key>k</key><array><real>x</real></array></dict>\n"},
        {"key without a value", "<key>Bad</key>\n"},
        {"value without a key", "<string>Bad</string>\n"},
        {"element inside a key", "<key>B<i/>ad</key><string>v</string>\n"},
        {"nested too deeply", "<key>Bad</key>" + NestedArrays(600) + "\n"},
    };
    for (auto& [what, entry] : bad) {
        SCOPED_TRACE(what);
        QOAutoreleasePool pool;
        QOPreferences::ResetForTesting();
        const std::string text = PlistXML(before + entry + after);
        WriteText(domainFile(), text);
        QOPreferencesDomain* d = domain();
        EXPECT_EQ(d->dictionaryRepresentation()->count(), 3u);
        EXPECT_TRUE(Holds(d->objectForKey(QOSTR("Before")), QOSTR("a & b\rc")));
        EXPECT_TRUE(Holds(d->objectForKey(QOSTR("After")), QOSTR("<not a tag>")));
        EXPECT_TRUE(
            Holds(d->objectForKey(QOSTR("When")), QODate::dateWithTimeIntervalSinceReferenceDate(100)));
        EXPECT_EQ(d->objectForKey(QOSTR("Bad")), nullptr);

        // The next write keeps every value read, and the file as it was.
        ASSERT_TRUE(d->setObject_forKey(QOSTR("n"), QOSTR("New")));
        ASSERT_TRUE(d->synchronize());
        QOStrong<QODictionary> file = ReadDomainFile(domainFile());
        ASSERT_TRUE(file);
        EXPECT_EQ(file->count(), 4u);
        EXPECT_TRUE(Holds(file->objectForKey(QOSTR("Before")), QOSTR("a & b\rc")));
        EXPECT_TRUE(Holds(file->objectForKey(QOSTR("After")), QOSTR("<not a tag>")));
        EXPECT_TRUE(Holds(file->objectForKey(QOSTR("New")), QOSTR("n")));
        EXPECT_EQ(ReadText(keptAsideFile()), text);
    }
}

TEST_F(DefaultsDomain, AFileDamagedWhileInUseKeepsTheValuesLastRead) {
    QOAutoreleasePool pool;
    LogCapture log;
    QOPreferencesDomain* d = domain();
    for (const char* key : {"One", "Two", "Three"})
        ASSERT_TRUE(d->setObject_forKey(Str(std::string(key) + " value"), Str(key)));
    ASSERT_TRUE(d->synchronize());

    // Another program rewrites the file in place and is caught half way (or the disk lost the end).
    std::string whole = ReadText(domainFile());
    std::string truncated = whole.substr(0, whole.size() / 2);
    WriteText(domainFile(), truncated);
    EXPECT_FALSE(d->reloadNow()) << "nothing new was read";
    for (const char* key : {"One", "Two", "Three"})
        EXPECT_NE(d->objectForKey(Str(key)), nullptr) << key;

    // The next write loses none of them, and keeps the damaged file aside, saying so.
    ASSERT_TRUE(d->setObject_forKey(QOSTR("Four value"), QOSTR("Four")));
    ASSERT_TRUE(d->synchronize());
    QOStrong<QODictionary> file = ReadDomainFile(domainFile());
    ASSERT_TRUE(file);
    for (const char* key : {"One", "Two", "Three", "Four"})
        EXPECT_TRUE(Holds(file->objectForKey(Str(key)), Str(std::string(key) + " value"))) << key;
    EXPECT_EQ(ReadText(keptAsideFile()), truncated);
    EXPECT_EQ(log.count("kept as " + keptAsideFile()), 1u);

    // A rewrite that completes is read as it stands.
    WriteText(domainFile(), PlistXML("<key>One</key><string>rewritten</string>\n"));
    d->reloadNow();
    EXPECT_TRUE(Holds(d->objectForKey(QOSTR("One")), QOSTR("rewritten")));
    EXPECT_EQ(d->objectForKey(QOSTR("Four")), nullptr);
}

TEST_F(DefaultsDomain, TemporaryFilesLeftByKilledWritersGoAtTheNextWrite) {
    QOAutoreleasePool pool;
    QOPreferencesDomain* d = domain();
    ASSERT_TRUE(d->setObject_forKey(QOSTR("a"), QOSTR("A")));
    ASSERT_TRUE(d->synchronize());
    const std::string folder = userFolder() + "/";
    const char* stale[] = {".com.meridane.rovan.plist.Ab12Cd", ".com.meridane.rovan.plist.ZZZZZ9"};
    // Names that only look alike, and what is not a regular file, stay.
    const char* kept[] = {".com.meridane.rovan.plist.lock",    ".com.meridane.rovan.plist.Ab1",
                          ".com.meridane.rovan.plist.Ab12Cd7", ".com.meridane.rovan.plist.Ab-2Cd",
                          ".com.meridane.rovanX.plist.Ab12Cd", "com.meridane.rovan.plist.Ab12Cd"};
    for (const char* name : stale)
        WriteText(folder + name, "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key>");
    for (const char* name : kept)
        WriteText(folder + name, "other");
    fs::create_directories(folder + ".com.meridane.rovan.plist.Dir123");

    ASSERT_TRUE(d->setObject_forKey(QOSTR("b"), QOSTR("B")));
    ASSERT_TRUE(d->synchronize());
    for (const char* name : stale)
        EXPECT_FALSE(fs::exists(folder + name)) << name;
    for (const char* name : kept)
        EXPECT_TRUE(fs::exists(folder + name)) << name;
    EXPECT_TRUE(fs::is_directory(folder + ".com.meridane.rovan.plist.Dir123"));

    // Writers killed at some moment of writing a large value.
    for (int round = 0; round < 8; ++round) {
        HelperProcess child("write-until-killed", {{"ROVAN_DEFAULTS_DOMAIN", "com.meridane.rovan"},
                                                   {"ROVAN_DEFAULTS_KEY", "Large"}});
        ASSERT_TRUE(child.started());
        EXPECT_EQ(child.wait(0.05 + 0.04 * round), -1) << "the writer ended before it was killed";
    }
    ASSERT_TRUE(d->setObject_forKey(QOSTR("c"), QOSTR("C")));
    ASSERT_TRUE(d->synchronize());
    for (const std::string& name : temporaryFiles())
        ADD_FAILURE() << "left: " << name << " " << fs::file_size(folder + name);
    QOStrong<QODictionary> file = ReadDomainFile(domainFile());
    ASSERT_TRUE(file);
    EXPECT_TRUE(Holds(file->objectForKey(QOSTR("C")), QOSTR("c")));
}

TEST_F(DefaultsDomain, AWriteThatFailsInTheBackgroundIsLoggedAndStaysPending) {
    QOAutoreleasePool pool;
    LogCapture log;
    fs::create_directories(domainFile()); // a folder where the file should be: every write fails
    QOPreferencesDomain* d = domain();
    ASSERT_TRUE(d->setObject_forKey(QOSTR("v"), QOSTR("Pending")));
    const std::string failed = "Cannot write the preferences com.meridane.rovan to " + domainFile();
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return log.count(failed) == 1; }, 30.0));
    EXPECT_TRUE(d->hasPendingChanges());
    EXPECT_TRUE(Holds(d->objectForKey(QOSTR("Pending")), QOSTR("v")));
    EXPECT_FALSE(d->synchronize());
    EXPECT_EQ(log.count(failed), 1u) << "a run of failures is logged once";

    fs::remove(domainFile());
    EXPECT_TRUE(d->synchronize());
    EXPECT_FALSE(d->hasPendingChanges());
    QOStrong<QODictionary> file = ReadDomainFile(domainFile());
    ASSERT_TRUE(file);
    EXPECT_TRUE(Holds(file->objectForKey(QOSTR("Pending")), QOSTR("v")));
}

TEST_F(DefaultsDomain, AChangeThatCannotBeWrittenAtExitIsLogged) {
    const std::string logPath = configHome() + "/child-log.txt";
    HelperProcess child("write-at-exit-on-a-full-disk", {{"ROVAN_DEFAULTS_DOMAIN", "com.meridane.rovan"},
                                                         {"ROVAN_DEFAULTS_KEY", "Large"},
                                                         {"ROVAN_DEFAULTS_LOG", logPath}});
    ASSERT_TRUE(child.started());
    ASSERT_EQ(child.wait(), 0);
    std::string log = ReadText(logPath);
    EXPECT_NE(log.find("1 unwritten change(s) of the preferences com.meridane.rovan are lost at exit"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(std::strerror(EFBIG)), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(domainFile()));
    EXPECT_TRUE(temporaryFiles().empty());
}

TEST_F(DefaultsDomain, WritesReplaceTheFileAtomically) {
    QOAutoreleasePool pool;
    QOPreferencesDomain* d = domain();
    ASSERT_TRUE(d->setObject_forKey(QOSTR("start"), QOSTR("Key")));
    ASSERT_TRUE(d->synchronize());
    // A reader of the file never sees a partial file while writes replace it.
    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, bad{0};
    std::thread reader([&] {
        while (!done.load()) {
            QOAutoreleasePool threadPool;
            if (!ReadDomainFile(domainFile())) ++bad;
            ++reads;
        }
    });
    std::string big(4000, 'x'); // larger than one write() of a careless writer
    for (int i = 0; i < 150; ++i) {
        QOAutoreleasePool loopPool;
        d->setObject_forKey(Str(big + std::to_string(i)), QOSTR("Key"));
        ASSERT_TRUE(d->synchronize());
    }
    done = true;
    reader.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(bad.load(), 0);
    // No temporary file is left behind, and the file is the user's alone.
    for (const fs::directory_entry& e : fs::directory_iterator(userFolder())) {
        std::string name = e.path().filename().string();
        EXPECT_TRUE(name.ends_with(".plist") || name.ends_with(".lock")) << name;
    }
    struct stat st;
    ASSERT_EQ(stat(domainFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DefaultsDomain, NamesThatCannotBeFileNamesHaveNoDomain) {
    QOAutoreleasePool pool;
    for (const char* name : {"", ".hidden", "..", "a/b", "../escape", "tab\tname", "com.meridane.rovan/"})
        EXPECT_EQ(QOPreferencesDomain::domainNamed(Str(name)), nullptr) << name;
    EXPECT_EQ(QOPreferencesDomain::domainNamed(nullptr), nullptr);
    EXPECT_EQ(QOPreferencesDomain::domainNamed(Str(std::string(201, 'a'))), nullptr);
    QOPreferencesDomain* d = QOPreferencesDomain::domainNamed(QOSTR("com.meridane.rovan"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(QOPreferencesDomain::domainNamed(Str("com.meridane.rovan")), d);
    EXPECT_EQ(d->filePath(), userFolder() + "/com.meridane.rovan.plist");
    EXPECT_EQ(d->managedFilePath(), managedFolder() + "/com.meridane.rovan.plist");
}

TEST_F(DefaultsDomain, TsanReadersOnManyThreadsFollowAWriter) {
    QOPreferencesDomain* d = domain();
    {
        QOAutoreleasePool pool;
        d->setObject_forKey(QONumber::numberWithInt(0), QOSTR("Counter"));
    }
    std::atomic<bool> done{false};
    std::atomic<int> backwards{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 8; ++t)
        readers.emplace_back([&] {
            long last = 0;
            while (!done.load(std::memory_order_relaxed)) {
                QOAutoreleasePool pool;
                for (int i = 0; i < 50; ++i) {
                    auto* n = static_cast<QONumber*>(d->objectForKey(QOSTR("Counter")));
                    long v = n ? n->longLongValue() : -1;
                    if (v < last) ++backwards;
                    last = v;
                }
            }
        });
    for (int i = 1; i <= 2000; ++i) {
        QOAutoreleasePool pool;
        d->setObject_forKey(QONumber::numberWithInt(i), QOSTR("Counter"));
    }
    done = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(backwards.load(), 0);
    QOAutoreleasePool pool;
    EXPECT_EQ(static_cast<QONumber*>(d->objectForKey(QOSTR("Counter")))->longLongValue(), 2000);
}

// ---------------------------------------------------------------------------------------------
// The managed layer

TEST_F(DefaultsDomain, ManagedValuesWinAndCannotBeWritten) {
    QOAutoreleasePool pool;
    WriteText(domainFile(),
              PlistXML("<key>Forced</key><string>user</string>\n<key>Free</key><integer>1</integer>\n"));
    writeManaged("com.meridane.rovan", PlistXML("<key>Forced</key><string>admin</string>\n"));
    QOPreferencesDomain* d = domain();
    EXPECT_TRUE(d->objectForKey(QOSTR("Forced"))->isEqual(QOSTR("admin")));
    EXPECT_FALSE(d->setObject_forKey(QOSTR("mine"), QOSTR("Forced")));
    EXPECT_FALSE(d->removeObjectForKey(QOSTR("Forced")));
    EXPECT_TRUE(d->objectForKey(QOSTR("Forced"))->isEqual(QOSTR("admin")));
    EXPECT_TRUE(d->dictionaryRepresentation()->objectForKey(QOSTR("Forced"))->isEqual(QOSTR("admin")));
    // Other keys stay the user's.
    EXPECT_TRUE(d->setObject_forKey(QONumber::numberWithInt(2), QOSTR("Free")));
    ASSERT_TRUE(d->synchronize());
    QOStrong<QODictionary> file = ReadDomainFile(domainFile());
    EXPECT_TRUE(file->objectForKey(QOSTR("Forced"))->isEqual(QOSTR("user")));
    EXPECT_TRUE(file->objectForKey(QOSTR("Free"))->isEqual(QONumber::numberWithInt(2)));
}

TEST_F(DefaultsDomain, RegisteredDefaultsReadUnderTheStoredValuesOfEveryDomainAndAreNeverWritten) {
    QOAutoreleasePool pool;
    WriteText(domainFile(), PlistXML("<key>Stored</key><string>user</string>\n"));
    writeManaged("com.meridane.rovan", PlistXML("<key>Forced</key><string>admin</string>\n"));
    QOPreferencesDomain* d = domain();
    QOPreferencesDomain* other = QOPreferencesDomain::domainNamed(Str(UniqueName("host")));
    ASSERT_NE(other, nullptr);
    const uint64_t generation = d->generation();

    QOMutableDictionary* defaults = QOMutableDictionary::dictionary();
    defaults->setObject_forKey(QOBoolean::True(), QOSTR("Shown"));
    defaults->setObject_forKey(QOSTR("registered"), QOSTR("Stored"));
    defaults->setObject_forKey(QOSTR("registered"), QOSTR("Forced"));
    defaults->setObject_forKey(QOURL::URLWithString(QOSTR("file:///tmp")), QOSTR("NoPropertyList"));
    QOUserDefaults::standardUserDefaults()->registerDefaults(defaults);
    EXPECT_NE(d->generation(), generation) << "readers learn of the registration";

    // Under the user's and the managed values, in every domain, whole and by key.
    struct Case {
        const char* key;
        QOObject* reads; // null: nothing
    } const cases[] = {{"Shown", QOBoolean::True()},
                       {"Stored", QOSTR("user")},
                       {"Forced", QOSTR("admin")},
                       {"NoPropertyList", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        QOObject* read = d->objectForKey(Str(c.key));
        EXPECT_TRUE(c.reads ? read && read->isEqual(c.reads) : read == nullptr);
        QOObject* whole = d->dictionaryRepresentation()->objectForKey(Str(c.key));
        EXPECT_TRUE(c.reads ? whole && whole->isEqual(c.reads) : whole == nullptr);
    }
    EXPECT_TRUE(other->objectForKey(QOSTR("Shown"))->isEqual(QOBoolean::True()));
    QOPreferencesDomain* later = QOPreferencesDomain::domainNamed(Str(UniqueName("later")));
    EXPECT_TRUE(later->objectForKey(QOSTR("Shown"))->isEqual(QOBoolean::True()))
        << "a domain made after the registration reads it too";

    // A stored value holds over it; removed, the registered one shows again. Only the stored
    // value ever reaches the file.
    ASSERT_TRUE(d->setObject_forKey(QOBoolean::False(), QOSTR("Shown")));
    EXPECT_TRUE(d->objectForKey(QOSTR("Shown"))->isEqual(QOBoolean::False()));
    ASSERT_TRUE(d->synchronize());
    QOStrong<QODictionary> file = ReadDomainFile(domainFile());
    EXPECT_TRUE(file->objectForKey(QOSTR("Shown"))->isEqual(QOBoolean::False()));
    EXPECT_TRUE(file->objectForKey(QOSTR("Stored"))->isEqual(QOSTR("user")));
    EXPECT_EQ(file->count(), 2u);
    ASSERT_TRUE(d->removeObjectForKey(QOSTR("Shown")));
    EXPECT_TRUE(d->objectForKey(QOSTR("Shown"))->isEqual(QOBoolean::True()));
    ASSERT_TRUE(d->synchronize());
    file = ReadDomainFile(domainFile());
    EXPECT_EQ(file->objectForKey(QOSTR("Shown")), nullptr);
    EXPECT_EQ(file->count(), 1u);

    // Registered again: the newer value replaces the older; the other keys stay.
    QOPreferences::RegisterDefaults(QODictionary::dictionaryWithObject_forKey(QOBoolean::False(), QOSTR("Shown")));
    EXPECT_TRUE(d->objectForKey(QOSTR("Shown"))->isEqual(QOBoolean::False()));
    EXPECT_TRUE(other->objectForKey(QOSTR("Shown"))->isEqual(QOBoolean::False()));
    EXPECT_TRUE(d->objectForKey(QOSTR("Stored"))->isEqual(QOSTR("user")));
    EXPECT_TRUE(later->objectForKey(QOSTR("Stored"))->isEqual(QOSTR("registered")));
    // The standard store used above is this test's: the next test makes its own.
    QOUserDefaults::resetStandardUserDefaults();
}

// A thread's last reads can come from the destructor of a thread-local made before its first
// read (destroyed after the thread's snapshot cache): each finds the value written, never a
// snapshot the cache already let go (caught by the address sanitizer, or as a corrupted heap).
TEST_F(DefaultsDomain, ReadsFromAThreadLocalDestructorAfterTheSnapshotCacheWentStillAnswer) {
    QOAutoreleasePool pool;
    QOPreferencesDomain* d = domain();
    ASSERT_TRUE(d->setObject_forKey(QONumber::numberWithInt(1), QOSTR("Late")));
    struct LateReader {
        QOPreferencesDomain* domain = nullptr;
        int* seen = nullptr;
        ~LateReader() {
            if (!domain) return;
            for (int value : {2, 3}) {
                QOAutoreleasePool inner;
                domain->setObject_forKey(QONumber::numberWithInt(value), QOSTR("Late"));
                auto* read = dynamic_cast<QONumber*>(domain->objectForKey(QOSTR("Late")));
                if (read && read->intValue() == value) ++*seen;
            }
        }
    };
    int seen = 0;
    std::thread([&] {
        // Made in this order, destroyed the other way round: the pools last, the reader between.
        {
            QOAutoreleasePool first;
        }
        thread_local LateReader reader;
        reader.domain = d;
        reader.seen = &seen;
        QOAutoreleasePool threadPool;
        EXPECT_TRUE(d->objectForKey(QOSTR("Late"))->isEqual(QONumber::numberWithInt(1)));
    }).join();
    EXPECT_EQ(seen, 2);
}

TEST_F(DefaultsDomain, AManagedFileThatStopsParsingKeepsForcingItsValues) {
    QOAutoreleasePool pool;
    writeManaged("com.meridane.rovan", PlistXML("<key>Forced</key><string>admin</string>\n"));
    QOPreferencesDomain* d = domain();
    ASSERT_TRUE(Holds(d->objectForKey(QOSTR("Forced")), QOSTR("admin")));
    // The administrator's tool is caught half way through rewriting the file in place.
    WriteText(managedFolder() + "/com.meridane.rovan.plist",
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Forced</key><str");
    d->reloadNow();
    EXPECT_TRUE(Holds(d->objectForKey(QOSTR("Forced")), QOSTR("admin")));
    EXPECT_FALSE(d->setObject_forKey(QOSTR("mine"), QOSTR("Forced")));
    // Once the file reads again, it is what holds.
    writeManaged("com.meridane.rovan", PlistXML("<key>Other</key><true/>\n"));
    d->reloadNow();
    EXPECT_EQ(d->objectForKey(QOSTR("Forced")), nullptr);
    EXPECT_EQ(d->objectForKey(QOSTR("Other")), QOBoolean::True());
}

TEST_F(DefaultsDomain, AManagedChangeIsSeenAndAnnounced) {
    QOAutoreleasePool pool;
    QOPreferencesDomain* d = domain();
    EXPECT_TRUE(d->setObject_forKey(QOBoolean::False(), QOSTR("ProhibitEject")));
    NoteCounter didChange(kQOPreferencesDidChangeNotification, QOPreferences::library());
    int managedSignals = 0;
    QODistributedNotificationCenter* centre = QODistributedNotificationCenter::defaultCenter();
    QOObject* token = centre->addObserverForName_object_suspensionBehavior_usingBlock(
        QOSTR("PTPrefsChanged"), nullptr, QONotificationSuspensionBehaviorCoalesce,
        [&] { ++managedSignals; });

    writeManaged("com.meridane.rovan", PlistXML("<key>ProhibitEject</key><true/>\n"));
    EXPECT_TRUE(SpinMainRunLoopUntil([&] { return didChange.count() > 0 && managedSignals > 0; }));
    EXPECT_EQ(d->objectForKey(QOSTR("ProhibitEject")), QOBoolean::True());
    EXPECT_FALSE(d->setObject_forKey(QOBoolean::False(), QOSTR("ProhibitEject")));
    centre->removeObserver(token);
}

// ---------------------------------------------------------------------------------------------
// Two processes

TEST_F(DefaultsDomain, AnotherProcessesWriteIsSeenAfterTheDidChangeSignal) {
    QOAutoreleasePool pool;
    QOPreferencesDomain* d = domain();
    NoteCounter didChange(kQOPreferencesDidChangeNotification, QOPreferences::library());
    // Writes of this process raise no did-change...
    for (int i = 0; i < 5; ++i) {
        QOAutoreleasePool loopPool;
        ASSERT_TRUE(d->setObject_forKey(QONumber::numberWithInt(i), QOSTR("Own")));
        ASSERT_TRUE(d->synchronize());
    }
    EXPECT_EQ(d->objectForKey(QOSTR("FromChild")), nullptr);
    // ...the other process's does, once, and after it the value is there. (Its signal comes after
    // every event of the writes above, so a signal for those would be counted too.)
    HelperProcess child("write", {{"ROVAN_DEFAULTS_DOMAIN", "com.meridane.rovan"},
                                  {"ROVAN_DEFAULTS_KEY", "FromChild"},
                                  {"ROVAN_DEFAULTS_VALUE", "hello"}});
    ASSERT_TRUE(child.started());
    ASSERT_EQ(child.wait(), 0);
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return didChange.count() > 0; }));
    QOObject* value = d->objectForKey(QOSTR("FromChild"));
    ASSERT_NE(value, nullptr);
    EXPECT_TRUE(value->isEqual(QOSTR("hello")));
    EXPECT_TRUE(d->objectForKey(QOSTR("Own"))->isEqual(QONumber::numberWithInt(4)));
    EXPECT_TRUE(didChange.lastUserInfo()
                    ->objectForKey(kQOPreferencesDomainKey)
                    ->isEqual(QOSTR("com.meridane.rovan")));
    SpinMainRunLoopFor(0.3);
    EXPECT_EQ(didChange.count(), 1);
}

TEST_F(DefaultsDomain, TwoProcessesWritingDifferentKeysLoseNeither) {
    QOAutoreleasePool pool;
    QOPreferencesDomain* d = domain();
    constexpr int kKeys = 40;
    HelperProcess child("write-many", {{"ROVAN_DEFAULTS_DOMAIN", "com.meridane.rovan"},
                                       {"ROVAN_DEFAULTS_KEY", "child-"},
                                       {"ROVAN_DEFAULTS_COUNT", std::to_string(kKeys)}});
    ASSERT_TRUE(child.started());
    for (int i = 0; i < kKeys; ++i) {
        QOAutoreleasePool loopPool;
        d->setObject_forKey(QOSTR("parent"), Str("parent-" + std::to_string(i)));
        ASSERT_TRUE(d->synchronize());
    }
    ASSERT_EQ(child.wait(), 0);
    ASSERT_TRUE(d->synchronize());
    QOStrong<QODictionary> file = ReadDomainFile(domainFile());
    ASSERT_TRUE(file);
    for (int i = 0; i < kKeys; ++i) {
        EXPECT_NE(file->objectForKey(Str("parent-" + std::to_string(i))), nullptr) << i;
        EXPECT_NE(file->objectForKey(Str("child-" + std::to_string(i))), nullptr) << i;
        EXPECT_NE(d->objectForKey(Str("child-" + std::to_string(i))), nullptr) << i;
    }
}

TEST_F(DefaultsDomain, APendingWriteReachesTheFileAtNormalExit) {
    HelperProcess child("write-at-exit", {{"ROVAN_DEFAULTS_DOMAIN", "com.meridane.rovan"},
                                          {"ROVAN_DEFAULTS_KEY", "AtExit"},
                                          {"ROVAN_DEFAULTS_VALUE", "kept"}});
    ASSERT_TRUE(child.started());
    ASSERT_EQ(child.wait(), 0);
    QOAutoreleasePool pool;
    QOStrong<QODictionary> file = ReadDomainFile(domainFile());
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->objectForKey(QOSTR("AtExit"))->isEqual(QOSTR("kept")));
}

// At exit the pending write still reaches the file, and then nothing is watched any more: the
// kernel would otherwise hold the process's end for each instance that still watches.
TEST_F(DefaultsDomain, AProcessEndsWithItsWriteDoneAndNoFolderWatched) {
    HelperProcess child("write-at-exit-watching", {{"ROVAN_DEFAULTS_DOMAIN", "com.meridane.rovan"},
                                                   {"ROVAN_DEFAULTS_KEY", "AtExit"},
                                                   {"ROVAN_DEFAULTS_VALUE", "kept"}});
    ASSERT_TRUE(child.started());
    ASSERT_EQ(child.wait(), 0) << "10 + N: N watches still held at the end; 3: not watching while running";
    QOAutoreleasePool pool;
    QOStrong<QODictionary> file = ReadDomainFile(domainFile());
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->objectForKey(QOSTR("AtExit"))->isEqual(QOSTR("kept")));
}

// ---------------------------------------------------------------------------------------------
// The system show-all-extensions setting

TEST_F(DefaultsDomain, ShowAllExtensionsChangesPostLocallyFromThisAndAnotherProcess) {
    QOAutoreleasePool pool;
    NoteCounter changed(kKRShowAllExtensionsChangedNotification, nullptr);
    EXPECT_EQ(_KRGetShowAllExtensionsPreference(), 0);
    _KRSetShowAllExtensionsPreference(1);
    EXPECT_EQ(_KRGetShowAllExtensionsPreference(), 1);
    EXPECT_EQ(changed.count(), 0); // posted on the main run loop, not inside the call
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return changed.count() == 1; }));
    _KRSetShowAllExtensionsPreference(1); // no change, no signal
    ASSERT_TRUE(QOPreferencesDomain::domainNamed(kKRSystemPreferencesDomain)->synchronize());
    DrainMainRunLoop();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(
        ReadDomainFile(userFolder() + "/com.meridane.Kindrel.plist")->objectForKey(kKRShowAllExtensionsKey),
        QOBoolean::True());

    HelperProcess child("set-show-extensions", {{"ROVAN_DEFAULTS_VALUE", "0"}});
    ASSERT_TRUE(child.started());
    ASSERT_EQ(child.wait(), 0);
    ASSERT_TRUE(SpinMainRunLoopUntil([&] { return changed.count() == 2; }));
    EXPECT_EQ(_KRGetShowAllExtensionsPreference(), 0);
}

// ---------------------------------------------------------------------------------------------
// The store's base class and the direct domain read

namespace {

// A store that keeps its by-key operations in another domain, as the library's shared store does.
class RedirectingDefaults : public QOUserDefaults {
    QO_CLASS(RedirectingDefaults, QOUserDefaults)
public:
    QOObject* objectForKey(const QOString* key) override { return target()->objectForKey(key); }
    void setObject_forKey(const QOObject* value, const QOString* key) override {
        target()->setObject_forKey(value, key);
    }
    void removeObjectForKey(const QOString* key) override { target()->removeObjectForKey(key); }
    static QOPreferencesDomain* target() {
        return QOPreferencesDomain::domainNamed(QOSTR("com.meridane.rovan"));
    }
};

} // namespace

QO_DEFINE_CLASS(RedirectingDefaults, QOUserDefaults)
QO_END_CLASS

TEST_F(DefaultsDomain, TheStoreWorksOnTheHostDomainAndASubclassRedirectsIt) {
    QOAutoreleasePool pool;
    QOUserDefaults* standard = QOUserDefaults::standardUserDefaults();
    ASSERT_NE(standard->domain(), nullptr);
    EXPECT_TRUE(standard->domain()->name()->isEqual(QOUserDefaults::HostDomainName()));
    standard->setObject_forKey(QOSTR("host"), QOSTR("Where"));
    EXPECT_TRUE(standard->objectForKey(QOSTR("Where"))->isEqual(QOSTR("host")));
    EXPECT_EQ(domain()->objectForKey(QOSTR("Where")), nullptr);

    // A reset writes what is pending and makes a new store; the old one stays usable.
    QOUserDefaults::resetStandardUserDefaults();
    QOStrong<QODictionary> file = ReadDomainFile(standard->domain()->filePath());
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->objectForKey(QOSTR("Where"))->isEqual(QOSTR("host")));
    QOUserDefaults* again = QOUserDefaults::standardUserDefaults();
    EXPECT_NE(again, standard);
    EXPECT_TRUE(standard->objectForKey(QOSTR("Where"))->isEqual(QOSTR("host")));
    QOUserDefaults::resetStandardUserDefaults();

    QOStrong<RedirectingDefaults> redirecting = QOStrong<RedirectingDefaults>::Adopt(
        static_cast<RedirectingDefaults*>((new RedirectingDefaults)->init()));
    QOUserDefaults* asBase = redirecting.get();
    asBase->setObject_forKey(QONumber::numberWithInt(80), QOSTR("_RXDebugPrintColumnWidth"));
    EXPECT_TRUE(
        domain()->objectForKey(QOSTR("_RXDebugPrintColumnWidth"))->isEqual(QONumber::numberWithInt(80)));
    EXPECT_EQ(standard->domain()->objectForKey(QOSTR("_RXDebugPrintColumnWidth")), nullptr);

    // The direct read by application domain hands over its own reference.
    KFPropertyListRef width =
        KFPreferencesCopyAppValue(QOSTR("_RXDebugPrintColumnWidth"), QOSTR("com.meridane.rovan"));
    ASSERT_NE(width, nullptr);
    EXPECT_TRUE(width->isEqual(QONumber::numberWithInt(80)));
    KFRelease(width);
    EXPECT_EQ(KFPreferencesCopyAppValue(QOSTR("Missing"), QOSTR("com.meridane.rovan")), nullptr);
    EXPECT_EQ(KFPreferencesCopyAppValue(QOSTR("Missing"), QOSTR("../etc")), nullptr);
    asBase->removeObjectForKey(QOSTR("_RXDebugPrintColumnWidth"));
    EXPECT_EQ(domain()->objectForKey(QOSTR("_RXDebugPrintColumnWidth")), nullptr);
    EXPECT_TRUE(KFPreferencesAppSynchronize(QOSTR("com.meridane.rovan")));
}

// ---------------------------------------------------------------------------------------------

TEST(DefaultsProcessInfo, SuddenTerminationIsOffWhileAnyHolderDisabledIt) {
    QOProcessInfo* info = QOProcessInfo::processInfo();
    ASSERT_TRUE(info->isSuddenTerminationEnabled());
    info->disableSuddenTermination();
    info->disableSuddenTermination();
    info->enableSuddenTermination();
    EXPECT_FALSE(info->isSuddenTerminationEnabled());
    info->enableSuddenTermination();
    EXPECT_TRUE(info->isSuddenTerminationEnabled());
    // An unmatched enable does not bank a credit against the next disable.
    info->enableSuddenTermination();
    info->disableSuddenTermination();
    EXPECT_FALSE(info->isSuddenTerminationEnabled());
    info->enableSuddenTermination();
    EXPECT_EQ(info->suddenTerminationDisableCount(), 0);
}
