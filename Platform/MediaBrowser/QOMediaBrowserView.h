// The media browser: the user's music, photos and movies in a grid of thumbnails, with a list of
// the folder and its subfolders beside it and a filter string.
//
// The view lives in a module of its own, librovankit-media, loaded by path with QOLoadModule
// (QOMediaBrowserLoad): nothing else in the library links it. The library knows the view only
// through this interface, whose members are all virtual, and makes one from the class the module
// registers under kQOMediaBrowserViewClassName.
//
// - Types: 0 music (audio), 1 photos (images), 2 movies; the folder of a type is the user's XDG
//   directory of it (Music, Pictures, Videos) from `$XDG_CONFIG_HOME/user-dirs.dirs`, read only
//   when the file is under 64 KiB. Unset, missing or larger: no folder, no objects.
// - Objects: the files inside the folder and its subfolders whose type (by name, through the
//   type registry) conforms to the type's; hidden names, links and anything not a regular file or
//   folder are left out. A work queue walks the folder (openat, getdents64, no link followed) and
//   posts the objects in batches to the main thread.
// - Thumbnails come from the desktop's thumbnail cache (Platform/Preview) for the cells that can
//   be seen, read on a work queue; a cell without one shows the type's icon.
// - Selection: user changes ask the delegate whether each object may be selected and tell it
//   after the change; programmatic changes ask nothing. The selection keeps the order in which
//   objects were selected.
//
// Main thread, except the walk functions, which any thread may call.
#pragma once

#include "Platform/Object/QOObject.h"
#include "Platform/Toolkit/QOView.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QOArray;
class QOAttributedString;
class QOIndexSet;
class QOScrollView;
class QOString;
class QOURL;

// The name of the module's class of the view (a subclass of QOMediaBrowserView).
inline constexpr const char* kQOMediaBrowserViewClassName = "QOMediaBrowserModuleView";

// The browser types.
enum : uint64_t {
    kQOMediaBrowserTypeMusic = 0,
    kQOMediaBrowserTypePhotos = 1,
    kQOMediaBrowserTypeMovies = 2,
};

// One object the view shows: its name and its file URL.
class QOMediaObject : public QOObject {
    QO_CLASS(QOMediaObject, QOObject)
public:
    QOMediaObject* initWithName_URL(QOString* name, QOURL* url);
    QOString* name() const { return fName.get(); }
    QOURL* URL() const { return fURL.get(); }

protected:
    ~QOMediaObject() override;

private:
    QOStrong<QOString> fName;
    QOStrong<QOURL> fURL;
};

class QOMediaBrowserView;

// The view's delegate: every message optional, sent by selector.
class QOMediaBrowserViewDelegate : public virtual QOProtocol {
    QO_PROTOCOL(QOMediaBrowserViewDelegate)
public:
    // Whether the user may select the object (asked for every object a click or a key selects).
    virtual bool mediaBrowserView_shouldSelectMediaObject(QOMediaBrowserView*, QOMediaObject*) {
        return true;
    }
    // The name drawn under the object (null: its plain name).
    virtual QOAttributedString* mediaBrowserView_attributedDisplayNameForMediaObject(QOMediaBrowserView*,
                                                                                     QOMediaObject*) {
        return nullptr;
    }
    // A double click on an object: answering true would preview it here; the view shows no
    // preview of its own either way.
    virtual bool mediaBrowserView_shouldPreviewDoubleClickedItem(QOMediaBrowserView*, QOMediaObject*) {
        return false;
    }
    // After each selection change the user made.
    virtual void mediaBrowserViewSelectionDidChange(QOMediaBrowserView*) {}
};

// The view's interface (abstract); the module's class kQOMediaBrowserViewClassName is the view.
class QOMediaBrowserView : public QOView {
    QO_CLASS(QOMediaBrowserView, QOView)
public:
    // The delegate (held weakly), an object adopting QOMediaBrowserViewDelegate.
    virtual QOObject* delegate() const = 0;
    virtual void setDelegate(QOObject* delegate) = 0;

    // The bar of buttons under the grid.
    virtual bool controlBarHidden() const = 0;
    virtual void setControlBarHidden(bool hidden) = 0;
    // The size of one cell of the grid, in points.
    virtual QOSize thumbnailCellSize() const = 0;
    virtual void setThumbnailCellSize(QOSize size) = 0;

    // The type shown (0, 1 or 2; any other shows nothing). Setting it starts the walk of its
    // folder; objects arrive on later turns of the main run loop.
    virtual uint64_t browserType() const = 0;
    virtual void setBrowserType(uint64_t type) = 0;
    // The folder of the type shown ("" when it has none).
    virtual std::string folderPath() const = 0;
    // Whether the walk of the folder is still going on.
    virtual bool isLoading() const = 0;

    // The objects shown, in the grid's order (those the filter string keeps), never null.
    virtual QOArray* displayedMediaObjects() const = 0;
    // The selection: indexes into displayedMediaObjects, and the selected objects in the order
    // they were selected. Setting the indexes replaces the selection and asks nothing.
    virtual QOIndexSet* selectionIndexes() const = 0;
    virtual void setSelectionIndexes(QOIndexSet* indexes) = 0;
    virtual QOArray* selectedMediaObjects() const = 0;

    // The filter: objects whose names contain it, ignoring case (the text layer's comparison).
    virtual QOString* filterString() const = 0;
    virtual void setFilterString(QOString* filter) = 0;

    // The scroll view of the group list (the folder and its subfolders).
    virtual QOScrollView* groupListScrollView() const = 0;
    // The folders of the group list in its order (the type's folder first), and the chosen one:
    // the grid shows only the objects inside it or its subfolders. The type's folder (or "")
    // shows every object; a new type chooses its folder; a path the list does not hold changes
    // nothing. A click on a row of the list chooses its folder.
    virtual std::vector<std::string> groupFolderPaths() const = 0;
    virtual std::string chosenGroupFolderPath() const = 0;
    virtual void setChosenGroupFolderPath(const std::string& path) = 0;
    // The grid's scroll view (tests and the host's layout).
    virtual QOScrollView* gridScrollView() const = 0;
    // The frame of the grid cell of a displayed object in this view's coordinates, or the zero
    // rectangle when it is not realised.
    virtual QORect frameForMediaObjectAtIndex(uint64_t index) const = 0;
};

// -- The walk, which the module also offers as plain functions (benchmarks and fuzz targets
// reach them through the module, as the view does).

// One file found: its path and its name.
struct QOMediaWalkEntry {
    std::string path;
    std::string name;
};

struct QOMediaWalkFunctions {
    // The folder of a type from the user's XDG directories ("" when none); see above.
    std::string (*userFolderForType)(uint64_t type);
    // Whether a file name is of the type (by its extension, through the type registry).
    bool (*nameIsOfType)(const char* name, uint64_t type);
    // Walks the folder: every regular file inside it or inside its subfolders (to a depth of 16)
    // whose name is of the type, hidden names and links left out, handed over in batches of at
    // most `batchSize`. Folders are given to `onFolder` as they are opened (the folder itself
    // first). Stops early when `cancel` becomes true. Answers the number of files found.
    size_t (*walkFolder)(const std::string& folder, uint64_t type, size_t batchSize,
                         const std::function<void(std::vector<QOMediaWalkEntry>&&)>& onBatch,
                         const std::function<void(const std::string& folderPath)>& onFolder,
                         const std::atomic<bool>* cancel);
};

// The module's entry point that answers its walk functions.
inline constexpr const char* kQOMediaBrowserWalkFunctionsName = "RovanMediaBrowserWalkFunctions";

// -- Loading the module.

// The module's path: a setting, by default librovankit-media.so beside the library.
std::string QOMediaBrowserModulePath();
void QOMediaBrowserSetModulePath(const std::string& path);
// Whether the module file exists at the path (what the library asks before it offers the media
// browser).
bool QOMediaBrowserModuleExists();
// Loads the module (QOLoadModule, every symbol bound at once); null when it cannot be loaded,
// with the reason logged; a later call tries again.
void* QOMediaBrowserLoad();
// The walk functions of the loaded module (loading it when needed), or null.
const QOMediaWalkFunctions* QOMediaBrowserWalkFunctions();
