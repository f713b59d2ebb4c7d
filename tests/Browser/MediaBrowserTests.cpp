// The media browser: its nodes, whether it is offered (the module file), and the media controller
// over a real Pictures folder named by temporary XDG user directories: the folder's images listed
// (hidden names, links and other types left out), an object the host refuses dimmed and not
// selectable by a click, the selection's URLs in the order the user selected them.
#include "Browser/RVContainerController.h"
#include "Browser/RVRovanViewGutsController.h"
#include "Browser/RV_TMediaBrowserViewController.h"
#include "Platform/MediaBrowser/QOMediaBrowserView.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QODictionary.h"
#include "Platform/Object/QOIndexSet.h"
#include "Platform/Object/QOString.h"
#include "Platform/Object/QOURL.h"
#include "Platform/Toolkit/QOAttributedString.h"
#include "Platform/Toolkit/QOEvent.h"
#include "Platform/Toolkit/QOEventState.h"
#include "Platform/Toolkit/QOOffscreenBackend.h"
#include "Platform/Toolkit/QOScrollView.h"
#include "Sidebar/TMediaGroupNode.h"
#include "support/RunLoopSupport.h"
#include "support/TestSupport.h"
#include "tests/Nodes/NodeTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitDrawingTestSupport.h"
#include "tests/Platform/Toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <set>
#include <string>

#include "WindowContainerSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace containertest;

// A null URL, or one without a path, gives an empty string, so callers can compare results without
// testing for null.
std::string MediaPathOf(QOURL* url) {
    return url && url->path() ? url->path()->utf8() : std::string();
}

// -- The nodes.

TEST(MediaBrowserNodes, TypesNameAndPictureTheirNodesAndLookupsAreExact) {
    nodetest::CustomNodeReleases releases;
    // Make returns the node and ForNode finds the group object behind it. The methods that add and
    // look up children belong to the object, while parent and path questions use the node.
    const TRENode groupNode = TMediaGroupNode::Make();
    TMediaGroupNode* group = TMediaGroupNode::ForNode(groupNode);
    ASSERT_NE(group, nullptr);
    struct Row {
        uint64_t type;
        uint32_t sidebarItem;
        bool named; // a localized name of its own, not "<Unnamed>"
    };
    // The item codes do not follow the order of the types: type 1 has 'SD26' and type 2 has
    // 'SD25'. Types 3 and 40 have no name of their own and share 'SDB0'.
    const Row rows[] = {
        {0, 'SD24', true}, {1, 'SD26', true}, {2, 'SD25', true}, {3, 'SDB0', false}, {40, 'SDB0', false}};
    for (const Row& row : rows) {
        // The children stay in the group after the loop, and the lookups below depend on that:
        // types 1 and 2 are found later, while 7 was never added.
        group->AddChildNodeForMediaBrowserType(row.type);
        const TRENode child = group->FindChild(row.type);
        ASSERT_TRUE(child) << row.type;
        EXPECT_EQ(RVContainerController::_mediaBrowserTypeForNode(child), row.type);
        EXPECT_EQ(TMediaNode::SidebarItemForBrowserType(row.type), row.sidebarItem) << row.type;
        EXPECT_EQ(child.Name() == TString("<Unnamed>"), !row.named) << row.type;
        EXPECT_EQ(child.GetParent(), groupNode);
        // Asks for every flag at once and allows only bits 1, 3 and 21 (0x20000A) in the answer;
        // any other bit leaves a remainder and fails.
        EXPECT_EQ(child.NodeIs(0xFFFFFFFF) & ~0x20000Au, 0u);
    }
    // The cast selects the overload that looks up by type; a TString argument looks up by display
    // name.
    EXPECT_FALSE(group->FindChild(uint64_t(7)));
    // The group answers no media type itself, and a path of it is no media browser path.
    EXPECT_EQ(RVContainerController::_mediaBrowserTypeForNode(groupNode),
              RVContainerController::kNoMediaBrowserType);
    // The path question is true here for a single media node. The group alone gives false, and so
    // do two media nodes together, although the first of them is accepted by itself.
    EXPECT_FALSE(RVContainerController::_isMediaBrowserInTargetPath(TRENodeVector{groupNode}));
    EXPECT_TRUE(
        RVContainerController::_isMediaBrowserInTargetPath(TRENodeVector{group->FindChild(uint64_t(1))}));
    EXPECT_FALSE(RVContainerController::_isMediaBrowserInTargetPath(
        TRENodeVector{group->FindChild(uint64_t(1)), group->FindChild(uint64_t(2))}));

    // By display name: exact and case-sensitive.
    const TString photos = group->FindChild(uint64_t(1)).Name();
    EXPECT_EQ(group->FindChild(photos), group->FindChild(uint64_t(1)));
    std::string lowered = photos.c_str();
    // The cast to unsigned char is needed because a localized name may hold bytes above 0x7F,
    // which are negative where char is signed, and tolower is undefined for those.
    for (char& c : lowered)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string upper = photos.c_str();
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A localized name may have no letters that change case. Its lowered form would then be the
    // name itself and rightly be found, so the test runs only when the two differ; the same goes
    // for the upper form.
    if (lowered != photos.c_str()) EXPECT_FALSE(group->FindChild(TString(lowered.c_str())));
    if (upper != photos.c_str()) EXPECT_FALSE(group->FindChild(TString(upper.c_str())));
    EXPECT_EQ(group->GetPermissions(0xFFFF) & 0x800u, 0u);

    // The group and its children hold each other, so the children must be dropped explicitly or
    // neither side would be released.
    TMediaGroupNode::AboutToTearDown(groupNode);
    EXPECT_TRUE(group->Children().empty());
    TMediaGroupNode::AboutToTearDown(TRENode()); // a node without a group is left alone
}

// -- Whether the media browser is offered.

TEST(MediaBrowserAvailability, TheModuleFileDecidesAndMasksTheShownTypes) {
    // Read before the loop changes the path, so that the built module can be put back afterwards.
    const std::string built = QOMediaBrowserModulePath();
    struct Case {
        std::string path;
        uint64_t asked;
        uint64_t stored;
    };
    // With the module present the asked types are stored as they are, 0x5 as 0x5. With a path that
    // leads nowhere 0x7 is stored as 0, so no type is offered. The missing path must stay last,
    // because the test after the loop relies on it still being set.
    const Case cases[] = {{built, 0x5, 0x5}, {built, 0, 0}, {"/nonexistent/librovankit-media.so", 0x7, 0}};
    for (const Case& c : cases) {
        QOMediaBrowserSetModulePath(c.path);
        // The lookup has to be reset after each change of path, or a result found for the previous
        // path could answer for the new one.
        ResetMediaBrowserLookupForTesting();
        TQORef<RVRovanViewGutsController> guts =
            AdoptQORef((new RVRovanViewGutsController)->initWithView(nullptr));
        guts->setMediaBrowserShownTypes(c.asked);
        EXPECT_EQ(guts->mediaBrowserShownTypes(), c.stored) << c.path << " " << c.asked;
    }
    // A missing module gives no class; the built one gives the view's.
    EXPECT_EQ(MediaBrowserViewClass(), nullptr);
    // Puts the built module back for the class lookup below and for the tests that run later in
    // this process.
    QOMediaBrowserSetModulePath(built);
    ResetMediaBrowserLookupForTesting();
    QOClass* cls = MediaBrowserViewClass();
    ASSERT_NE(cls, nullptr);
    EXPECT_TRUE(cls->isSubclassOfClass(QOMediaBrowserView::Class()));
}

// -- The controller on a real folder.

// A panel container whose host refuses one URL.
class RVRefusingMediaContainer : public RVContainerController {
    QO_CLASS(RVRefusingMediaContainer, RVContainerController)
public:
    // Static because the pane creates the container from its class, which leaves the test no
    // instance to configure beforehand. The string is allocated once and never deleted, so no
    // destructor runs at exit while a container might still read it.
    static std::string& RefusedPath() {
        static std::string* const sPath = new std::string;
        return *sPath;
    }
    // Compares the whole path, so exactly one file is refused and its neighbours in the folder are
    // not.
    bool urlIsDimmed(QOURL* url) const override { return url && MediaPathOf(url) == RefusedPath(); }
};

QO_DEFINE_CLASS(RVRefusingMediaContainer, RVContainerController)
QO_END_CLASS

class MediaBrowserFolder : public ::testing::Test {
protected:
    // Points the Pictures directory at a temporary folder by rewriting user-dirs.dirs in the
    // config directory, after saving what was there so that TearDown can put it back.
    void SetUp() override {
        fUserDirs = fs::path(g_get_user_config_dir()) / "user-dirs.dirs";
        fs::create_directories(fUserDirs.parent_path());
        std::ifstream in(fUserDirs);
        if (in) fSaved = std::string(std::istreambuf_iterator<char>(in), {});
        // The iterators read from the stream's buffer and do not set its end or fail state, so the
        // stream still tells here whether the file was opened. That keeps an existing empty file
        // apart from a missing one.
        fHadFile = static_cast<bool>(in);
        fPictures = fDir.dir("Pictures");
        WriteUserDirs("XDG_PICTURES_DIR=\"" + fPictures.string() + "\"\n");
        QOMediaBrowserSetModulePath(QOMediaBrowserModulePath());
        // Drops any module lookup left by an earlier test, such as the one with a missing module.
        ResetMediaBrowserLookupForTesting();
    }
    void TearDown() override {
        // An existing file gets its old text back, and one that was not there is removed rather
        // than left empty.
        if (fHadFile)
            WriteUserDirs(fSaved);
        else
            fs::remove(fUserDirs);
        // The refused path is shared by the process, so it is cleared to keep a later test from
        // dimming a file.
        RVRefusingMediaContainer::RefusedPath().clear();
    }
    // Replaces the whole file. The stream closes when the function returns, so the text is on disk
    // before the next lookup reads it.
    void WriteUserDirs(const std::string& text) {
        std::ofstream out(fUserDirs, std::ios::trunc);
        out << text;
    }

    rovantest::TempDir fDir;
    fs::path fUserDirs, fPictures;
    std::string fSaved;
    bool fHadFile = false;
};

TEST_F(MediaBrowserFolder, WalkFindsTheFolderAndItsSubfoldersImagesOnly) {
    // Only a.png and trip/b.jpg may be found. The other entries each give one reason to be left
    // out: a hidden name, a hidden folder, a type that is no image, a link to a file and a link to
    // a folder.
    fDir.file("Pictures/a.png", "x");
    fDir.file("Pictures/trip/b.jpg", "x");
    fDir.file("Pictures/.hidden.png", "x");
    fDir.file("Pictures/.cache/c.png", "x");
    fDir.file("Pictures/notes.txt", "x");
    // This image lies outside Pictures and can be reached only through the two links below, so
    // finding it would mean that a link was followed.
    fDir.file("outside/d.png", "x");
    fDir.symlink("Pictures/link.png", fDir / "outside/d.png");
    fDir.symlink("Pictures/linked-folder", fDir / "outside");
    const QOMediaWalkFunctions* walk = QOMediaBrowserWalkFunctions();
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->userFolderForType(kQOMediaBrowserTypePhotos), fPictures.string());
    EXPECT_EQ(walk->userFolderForType(kQOMediaBrowserTypeMusic), ""); // not in the file
    // A type without a folder gives an empty string, the same answer as a known type that the file
    // does not name.
    EXPECT_EQ(walk->userFolderForType(9), "");
    std::set<std::string> found, folders;
    // With a batch size of 1 each call of the first callback must bring exactly one entry, and the
    // number returned is the total over all batches.
    const size_t count = walk->walkFolder(
        fPictures.string(), kQOMediaBrowserTypePhotos, 1,
        [&](std::vector<QOMediaWalkEntry>&& batch) {
            EXPECT_EQ(batch.size(), 1u);
            for (auto& e : batch)
                found.insert(e.path);
        },
        [&](const std::string& folder) { folders.insert(folder); }, nullptr);
    // The sets make the result independent of the order of the walk, but they would hide an object
    // reported twice. The count of 2 covers that.
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(found,
              (std::set<std::string>{(fPictures / "a.png").string(), (fPictures / "trip/b.jpg").string()}));
    // The folder callback reports the starting folder too, but neither .cache nor linked-folder.
    EXPECT_EQ(folders, (std::set<std::string>{fPictures.string(), (fPictures / "trip").string()}));
}

TEST_F(MediaBrowserFolder, UserDirsThatAreMissingLargeOrPointHomeGiveNoFolder) {
    const QOMediaWalkFunctions* walk = QOMediaBrowserWalkFunctions();
    ASSERT_NE(walk, nullptr);
    // Exactly at the limit: too large.
    std::string large = "XDG_PICTURES_DIR=\"" + fPictures.string() + "\"\n";
    // Pads a valid file to exactly 65536 bytes. The Pictures line still stands at the start, so
    // only the size can explain the empty answer.
    large.resize(64 * 1024, '#');
    WriteUserDirs(large);
    EXPECT_EQ(walk->userFolderForType(kQOMediaBrowserTypePhotos), "");
    // By the convention of these files, a directory that points at the home folder itself is
    // switched off.
    WriteUserDirs("XDG_PICTURES_DIR=\"$HOME/\"\n");
    EXPECT_EQ(walk->userFolderForType(kQOMediaBrowserTypePhotos), "");
    fs::remove(fUserDirs);
    EXPECT_EQ(walk->userFolderForType(kQOMediaBrowserTypePhotos), "");
    WriteUserDirs("XDG_PICTURES_DIR=\"" + fPictures.string() + "\"\n");
    // The same line gives the folder again, so the empty answers came from the files above, and
    // each call sees the file as it is now instead of an earlier result.
    EXPECT_EQ(walk->userFolderForType(kQOMediaBrowserTypePhotos), fPictures.string());
}

TEST_F(MediaBrowserFolder, PicturesListedARefusedOneDimmedAndSelectionInClickOrder) {
    nodetest::CustomNodeReleases releases;
    for (const char* name : {"alpha.png", "beta.png", "gamma.jpg", "delta.png"})
        fDir.file(std::string("Pictures/") + name, "x");
    fDir.file("Pictures/readme.txt", "x");
    fDir.file("Pictures/.secret.png", "x");
    // Set before the pane exists, so the container refuses beta.png from its first question on.
    RVRefusingMediaContainer::RefusedPath() = (fPictures / "beta.png").string();

    const TRENode groupNode = TMediaGroupNode::Make();
    TMediaGroupNode* group = TMediaGroupNode::ForNode(groupNode);
    group->AddChildNodeForMediaBrowserType(1);
    const TRENode photos = group->FindChild(uint64_t(1));
    // The object comes before the key in this call, so the dictionary says ViewStyle =
    // MediaBrowser, which makes the pane open with the media controller.
    QODictionary* state =
        QODictionary::dictionaryWithObject_forKey(QOSTR("MediaBrowser"), QOSTR("ViewStyle"));
    Pane pane(TRENodeVector{photos}, state, RVRefusingMediaContainer::Class());
    auto* media = qo_cast<RV_TMediaBrowserViewController>(pane->browserViewController());
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(media->viewStyle(), TViewStyle('medv'));
    EXPECT_EQ(media->browserType(), 1u);
    QOMediaBrowserView* view = media->mediaBrowserView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->controlBarHidden());
    EXPECT_EQ(view->thumbnailCellSize().width, 90);
    EXPECT_EQ(view->thumbnailCellSize().height, 88);
    // Waits for both conditions: the count could reach 4 while the load is still running. Six
    // files were made, and the text file and the hidden image must not be counted.
    ASSERT_TRUE(pane.SpinUntil([&] { return !view->isLoading() && media->itemCount() == 4; }));

    // Maps names to display indexes, so that the clicks below do not assume a sort order.
    std::map<std::string, uint64_t> indexOf;
    QOArray* shown = view->displayedMediaObjects();
    for (QOUInteger i = 0; i < shown->count(); ++i)
        indexOf[static_cast<QOMediaObject*>(shown->objectAtIndex(i))->name()->utf8()] = i;
    EXPECT_EQ(indexOf.size(), 4u);
    // Stops here if a name is missing, because indexOf[name] would insert it with index 0 and the
    // click would land on the first object instead.
    ASSERT_TRUE(indexOf.count("beta.png") && indexOf.count("gamma.jpg") && indexOf.count("delta.png"));

    // Clicks through the window: the refused object is not selected; the others keep click order.
    auto clickObject = [&](const std::string& name, QOEventModifierFlags flags) {
        // Brings layout and drawing up to date, so that the frame used for the click is the one on
        // screen.
        pane.window()->displayIfNeeded();
        const QORect frame = view->frameForMediaObjectAtIndex(indexOf[name]);
        EXPECT_FALSE(QORectIsEmpty(frame)) << name;
        // A null target view means window coordinates, which is what a mouse event carries.
        const QOPoint inWindow =
            view->convertPoint_toView({QORectGetMidX(frame), QORectGetMidY(frame)}, nullptr);
        // The mouse-up is queued before the mouse-down is sent. Code that tracks the mouse inside
        // the mouse-down finds its end there; posted afterwards, it would come too late, since
        // sendEvent would not have returned.
        QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseUp, inWindow, pane.window(), flags),
                                 false);
        QOApp->sendEvent(toolkittest::Mouse(QOEventTypeLeftMouseDown, inWindow, pane.window(), flags));
        rovantest::DrainMainRunLoop();
    };
    // The plain click selects delta alone. The Command click on beta is refused and must leave
    // delta selected, and the one on gamma adds it, so the selection is delta, then gamma.
    clickObject("delta.png", 0);
    clickObject("beta.png", QOEventModifierFlagCommand);
    clickObject("gamma.jpg", QOEventModifierFlagCommand);
    EXPECT_EQ(media->selectedNodesCount(), 2u);
    QOArray* urls = media->selectedURLs();
    ASSERT_EQ(urls->count(), 2u);
    EXPECT_EQ(MediaPathOf(static_cast<QOURL*>(urls->objectAtIndex(0))), (fPictures / "delta.png").string());
    EXPECT_EQ(MediaPathOf(static_cast<QOURL*>(urls->objectAtIndex(1))), (fPictures / "gamma.jpg").string());
    TRENodeVector nodes;
    // The limit of 1 bounds only the nodes written to the vector. The return value is still the
    // full selection of 2, so a caller can tell that there is more.
    EXPECT_EQ(media->getSelectedNodesFromView_upTo(nodes, 1), 2u);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].GetPOSIXPath(true), TString((fPictures / "delta.png").c_str()));

    // The refused object's name is drawn in the disabled colour, the others in the plain one.
    auto* beta = static_cast<QOMediaObject*>(shown->objectAtIndex(indexOf["beta.png"]));
    auto* delta = static_cast<QOMediaObject*>(shown->objectAtIndex(indexOf["delta.png"]));
    // Asks the controller directly, so the refusal is seen apart from the click handling above.
    EXPECT_FALSE(media->mediaBrowserView_shouldSelectMediaObject(view, beta));
    EXPECT_TRUE(media->mediaBrowserView_shouldSelectMediaObject(view, delta));
    QOAttributedString* dimmed = media->mediaBrowserView_attributedDisplayNameForMediaObject(view, beta);
    EXPECT_EQ(dimmed->string()->utf8(), "beta.png");
    // Only the refused name carries a colour attribute. The others have none and are drawn in the
    // view's own text colour.
    EXPECT_NE(dimmed->attribute_atIndex_effectiveRange(QOForegroundColorAttributeName, 0, nullptr), nullptr);
    EXPECT_EQ(media->mediaBrowserView_attributedDisplayNameForMediaObject(view, delta)
                  ->attribute_atIndex_effectiveRange(QOForegroundColorAttributeName, 0, nullptr),
              nullptr);

    // Pixels: each realised cell draws its picture (the type's icon) over the white background.
    pane.window()->displayIfNeeded();
    QOBitmapImageRep* picture = QOOffscreenBackend::Current()->imageOfWindow(pane.window());
    ASSERT_NE(picture, nullptr);
    // The picture covers the whole window, so the cell's frame is converted to window coordinates
    // before its pixels are read.
    const QORect cell =
        view->convertRect_toView(view->frameForMediaObjectAtIndex(indexOf["delta.png"]), nullptr);
    drawingtest::WriteSnapshot(QOOffscreenBackend::Current(), pane.window(), fDir.path(),
                               "media-browser.png");
    // A pixel counts as inked when any one channel is below 200: (255, 255, 190) counts and (210,
    // 210, 210) does not. More than 20 are required, so a few stray pixels do not pass for a
    // picture.
    int inked = 0;
    for (const drawingtest::RGBA& p : drawingtest::RegionPixels(picture, cell))
        if (p.r < 200 || p.g < 200 || p.b < 200) ++inked;
    EXPECT_GT(inked, 20);

    // Select all and none, and the filter keeps names that contain it, ignoring case.
    media->selectAllNodes();
    // All four objects are counted, beta among them, although a click on it is refused.
    EXPECT_EQ(media->selectedNodesCount(), 4u);
    media->deselectAllNodes();
    EXPECT_EQ(media->selectedNodesCount(), 0u);
    media->setSearchQOString(TString("ALPHA"));
    EXPECT_EQ(media->itemCount(), 1u);
    EXPECT_EQ(media->searchQOString(), TString("ALPHA"));
    media->setSearchQOString(TString(""));
    EXPECT_EQ(media->itemCount(), 4u);
    // The pane targets a child of the group, so it is closed before the group drops its children.
    pane.Close();
    TMediaGroupNode::AboutToTearDown(groupNode); // the group and its children hold each other
}

// The group list names the folder and its subfolders; a click on a subfolder's row shows only
// the objects inside it (its own subfolders' too, with the filter still applied), a click on the
// folder's row shows them all again, and a path the list does not hold changes nothing.
TEST_F(MediaBrowserFolder, AClickOnAGroupRowShowsOnlyThatFoldersObjects) {
    nodetest::CustomNodeReleases releases;
    // One image in each of four folders: Pictures, trip, day2 inside trip, and tripod. The file
    // names differ, so a set of names shows which folders are included.
    fDir.file("Pictures/home.png", "x");
    fDir.file("Pictures/trip/beach.png", "x");
    fDir.file("Pictures/trip/day2/boat.jpg", "x");
    // The path of this folder begins with the path of trip. A plain comparison of beginnings would
    // let stand.png in when trip is chosen.
    fDir.file("Pictures/tripod/stand.png", "x");
    const TRENode groupNode = TMediaGroupNode::Make();
    TMediaGroupNode* group = TMediaGroupNode::ForNode(groupNode);
    group->AddChildNodeForMediaBrowserType(1);
    QODictionary* state =
        QODictionary::dictionaryWithObject_forKey(QOSTR("MediaBrowser"), QOSTR("ViewStyle"));
    Pane pane(TRENodeVector{group->FindChild(uint64_t(1))}, state, RVContainerController::Class());
    auto* media = qo_cast<RV_TMediaBrowserViewController>(pane->browserViewController());
    ASSERT_NE(media, nullptr);
    QOMediaBrowserView* view = media->mediaBrowserView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(pane.SpinUntil([&] { return !view->isLoading() && media->itemCount() == 4; }));
    // The position of a path in this copy is also the index of its row in the list, which clickRow
    // uses to find the row's view. The copy must therefore be taken once loading is over.
    const std::vector<std::string> folders = view->groupFolderPaths();
    ASSERT_EQ(folders.size(), 4u);
    EXPECT_EQ(folders.front(), fPictures.string());
    // The top folder is chosen before any click, which is why all four objects are shown at first.
    EXPECT_EQ(view->chosenGroupFolderPath(), fPictures.string());
    auto shownNames = [&] {
        std::set<std::string> names;
        QOArray* shown = view->displayedMediaObjects();
        for (QOUInteger i = 0; i < shown->count(); ++i)
            names.insert(static_cast<QOMediaObject*>(shown->objectAtIndex(i))->name()->utf8());
        return names;
    };
    // A failing ASSERT_NE leaves only this lambda, not the test, and it needs the lambda to return
    // nothing.
    auto clickRow = [&](const fs::path& folder) {
        const auto at = std::find(folders.begin(), folders.end(), folder.string());
        ASSERT_NE(at, folders.end()) << folder;
        QOView* list = view->groupListScrollView()->documentView();
        pane.window()->layoutIfNeeded();
        QOView* row = static_cast<QOView*>(list->subviews()->objectAtIndex(QOUInteger(at - folders.begin())));
        // The frame is in the coordinates of the list that holds the row, so the list does the
        // conversion and not the row.
        const QORect frame = row->frame();
        const QOPoint inWindow = list->convertPoint_toView({QORectGetMidX(frame), QORectGetMidY(frame)}, nullptr);
        // Queued before the mouse-down for the same reason as in the click helper of the test
        // above.
        QOApp->postEvent_atStart(toolkittest::Mouse(QOEventTypeLeftMouseUp, inWindow, pane.window()), false);
        QOApp->sendEvent(toolkittest::Mouse(QOEventTypeLeftMouseDown, inWindow, pane.window()));
        rovantest::DrainMainRunLoop();
    };
    clickRow(fPictures / "trip");
    EXPECT_EQ(view->chosenGroupFolderPath(), (fPictures / "trip").string());
    EXPECT_EQ(shownNames(), (std::set<std::string>{"beach.png", "boat.jpg"})) << "not the folder whose name starts alike";
    // The filter works inside the chosen folder: trip holds beach.png and boat.jpg, and BOAT keeps
    // the second, ignoring case.
    media->setSearchQOString(TString("BOAT"));
    EXPECT_EQ(shownNames(), (std::set<std::string>{"boat.jpg"}));
    media->setSearchQOString(TString(""));
    // This path is not in the list, so the chosen folder stays trip instead of changing to one
    // without a row.
    view->setChosenGroupFolderPath((fDir / "elsewhere").string());
    EXPECT_EQ(view->chosenGroupFolderPath(), (fPictures / "trip").string());
    clickRow(fPictures);
    EXPECT_EQ(shownNames(), (std::set<std::string>{"home.png", "beach.png", "boat.jpg", "stand.png"}));
    pane.Close();
    TMediaGroupNode::AboutToTearDown(groupNode);
}

TEST_F(MediaBrowserFolder, InsetsReachTheGroupListWithoutTheirBottomAndMoveTheBottomEdge) {
    nodetest::CustomNodeReleases releases;
    const TRENode groupNode = TMediaGroupNode::Make();
    TMediaGroupNode* group = TMediaGroupNode::ForNode(groupNode);
    group->AddChildNodeForMediaBrowserType(1);
    QODictionary* state =
        QODictionary::dictionaryWithObject_forKey(QOSTR("MediaBrowser"), QOSTR("ViewStyle"));
    Pane pane(TRENodeVector{group->FindChild(uint64_t(1))}, state, RVContainerController::Class());
    auto* media = qo_cast<RV_TMediaBrowserViewController>(pane->browserViewController());
    ASSERT_NE(media, nullptr);
    QOMediaBrowserView* view = media->mediaBrowserView();
    ASSERT_NE(view, nullptr);
    QOScrollView* groups = view->groupListScrollView();
    pane.window()->layoutIfNeeded(); // the pane's own insets first
    // The insets are given as top, left, bottom and right, so 30 is the bottom. The group list
    // gets 0 in its place, because the space is made by raising the bottom edge of the whole view;
    // passing 30 on as well would leave it twice.
    media->updateSubviewContentInsets({10, 2, 30, 4});
    EXPECT_EQ(groups->contentInsets(), (QOEdgeInsets{10, 2, 0, 4}));
    // The view ends the bottom inset above its holder's bottom edge.
    auto roomBelow = [&] {
        pane.window()->layoutIfNeeded();
        // In a flipped holder y grows downwards, so the room is the height minus the view's lower
        // edge: 400 - 370 = 30. In an unflipped one the view's smallest y is already the distance
        // from the bottom.
        QOView* holder = view->superview();
        const QORect frame = view->frame();
        return holder->isFlipped() ? holder->bounds().size.height - QORectGetMaxY(frame)
                                   : QORectGetMinY(frame);
    };
    EXPECT_DOUBLE_EQ(roomBelow(), 30);
    // Only the bottom differs: the group list gets the same insets again, the view's edge moves.
    media->updateSubviewContentInsets({10, 2, 50, 4});
    EXPECT_EQ(groups->contentInsets(), (QOEdgeInsets{10, 2, 0, 4}));
    // The list's insets did not change this time, so the new room of 50 shows that the edge is
    // moved even when the list has nothing to update.
    EXPECT_DOUBLE_EQ(roomBelow(), 50);
    pane.Close();
    TMediaGroupNode::AboutToTearDown(groupNode); // the group and its children hold each other
}

} // namespace
