/*
 * Registers the three delegate protocols of a browser container with the object system, pairing
 * each protocol class with the selector names of its operations.
 */
#include "Browser/BrowserContainerProtocols.h"

// The names stand in the order of the header's virtuals, and each colon stands for one argument:
// container_adjustProposedTargetPath takes a container and a path, hence two colons. Change name
// and virtual together.
QO_DEFINE_PROTOCOL(BrowserContainerTargeting,
                   {"containerViewStyleChanged:", "containerTargetWillChange:", "containerTargetDidChange:",
                    "containerHistoryDidChange:", "container:adjustProposedTargetPath:",
                    "containerForgetSpringState:"})
QO_DEFINE_PROTOCOL(BrowserContainerSearching,
                   {"containerQuerySearchUTIs:", "toolbarSearchItemIsVisible", "toolbarSearchField",
                    "toolbarMakeSearchFieldFirstResponder", "toolbarHistorySearchTemplate",
                    "searchDidBeginWithScopes:selectedScopeIndex:", "searchWasChanged"})
QO_DEFINE_PROTOCOL(BrowserContainerDelegate,
                   {"containerWindowState:", "containerInBrowseMode:", "containerSelectionChanged:",
                    "containerContentChanged:", "containerWindowDidChange:", "containerCloseContainer:",
                    "containerConnectBackupDelegate:", "containerValidateToolbarItem:",
                    "browserViewContainerControllerForContainer:", "containerTitleSeparatorChanged:",
                    "shouldShowRecents"})
