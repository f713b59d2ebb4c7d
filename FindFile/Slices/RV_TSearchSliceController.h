// The search bar shown above a browser while it shows a search: a vertical stack of two optional
// slices, the scope bar (RV_TSearchScopeSliceController) and the criteria rows
// (RV_TSearchCriteriaViewController).
//
// The bar keeps the state of the window's search field, turns the field's text, the criteria
// rows and the chosen scope into a query, hands it to the search's query node (the container's
// search target) and writes the criteria keys a saved search stores. The query node keeps which
// slices are shown, so a bar rebuilt for the same search shows the same slices.
//
// The browser container owns the bar and is reached through TSearchSliceContainer, which it
// adopts. Main thread only.
#pragma once

#include "FindFile/Slices/RV_TSearchCriteriaViewController.h"
#include "FindFile/Slices/RV_TSearchScopeSliceController.h"
#include "Nodes/TRENode.h"
#include "Platform/Object/KFTypes.h"
#include "Platform/Toolkit/QOSearchField.h"
#include "Platform/Toolkit/QOStackView.h"
#include "Platform/Toolkit/QOTextField.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"
#include "Shared/Tavin/RV_TViewController.h"
#include "Shared/Tavin/TMarkTornDown.h"

#include <cstdint>

class QONotification;
class TMDQueryAliasNode;

// What the search bar asks of the browser container that owns it.
class TSearchSliceContainer : public virtual QOProtocol {
    QO_PROTOCOL(TSearchSliceContainer)
public:
    // The search's query node, or a nil node.
    virtual TRENode searchTarget() const = 0;
    // Whether the container shows scope bars at all.
    virtual bool showScopeBar() const = 0;
    // Whether the search field's suggestion tokens are in use.
    virtual bool usesSuggestions() const = 0;
    // Whether the browser shows backups.
    virtual bool isChronarBrowser() const = 0;
    // The search's query was reset.
    virtual void searchWasChanged() = 0;
    // Makes the container search the target (a nil node: the default target).
    virtual void targetToSearch(const TRENode& target) = 0;
};

class RV_TSearchSliceController : public RV_TViewController,
                                  public QOTextFieldDelegate,
                                  public TSearchScopeSliceControllerDelegate,
                                  public TSearchCriteriaViewControllerDelegate,
                                  public TMarkTornDown {
    QO_CLASS(RV_TSearchSliceController, RV_TViewController)
public:
    RV_TSearchSliceController();
    // initWithNibName with no nib.
    RV_TSearchSliceController* init();

    // -- Life cycle and wiring.
    // The base, an empty view of zero frame, the criteria controller.
    void initCommon() override;
    // The base, the slices' stack view, the bar saveable.
    void configureView() override;
    void aboutToTearDown() override;
    bool isTornDown() const override { return _tornDown; }
    void setTornDown(bool tornDown) override { _tornDown = tornDown; }

    TSearchSliceContainer* containerController() const;
    void setContainerController(TSearchSliceContainer* container);
    void setToolbarSearchField(QOSearchField* field);
    QOSearchField* currentSearchField() const { return _toolbarSearchField.get(); }
    // The filter content types (copies in and out; empty: none).
    TQORef<QOArray> searchFilterUTIs() const;
    void setSearchFilterUTIs(QOArray* types);
    // The container's search target, when it is a query node.
    TMDQueryAliasNode* queryNode() const;
    bool isBackupBrowser() const override;
    bool queryIsCannedSearch() const;
    bool isSaveable() const { return _isSaveable; }
    void setIsSaveable(bool saveable) { _isSaveable = saveable; }
    bool configuring() const { return _configuring; }
    void setConfiguring(bool configuring) { _configuring = configuring; }

    QOStackView* slicesStackView() const { return _slicesStackView.get(); }
    RV_TSearchScopeSliceController* scopeSliceController() const { return _scopeSliceController.get(); }
    RV_TSearchCriteriaViewController* criteriaController() const { return _criteriaController.get(); }

    // -- The search field.
    void setSearchFieldText(QOString* text);
    void clearSearchField();
    // The typing scope of a suggestions search field; other fields ignore it.
    void setSuggestionFieldScope(long scope);
    // Typing scope 4 when the query node's options hold "SearchNameOnly" true.
    void setDefaultFileNameOnly(long action);
    // The field's state: "SearchText" (and the suggestion field's keys); empty for no field.
    static TRef<KFDictionaryRef> searchFieldState(QOTextField* field);
    static void setSearchFieldState_withState(QOTextField* field, KFDictionaryRef state);
    static void copySuggestionsFrom_to(QOTextField* from, QOTextField* to);

    // -- The query text.
    // The search field's query, or the empty string for none.
    TString queryStringForSearchField() const;
    long searchWhen() const;
    // The query with the search-when clause; the empty string for an unknown value.
    TString appendSearchWhen_toString(long searchWhen, const TString& query) const;
    // The whole query of the search.
    TString generateQueryStringForScope_filteredSavedSearch(OSType scope, bool filteredSavedSearch) const;

    // -- The scope bar.
    bool scopeSliceIsVisible() const { return static_cast<bool>(_scopeSliceController); }
    // The current scope's title; empty while the bar is hidden.
    TString currentScopeString() const;
    // Shows or hides the bar; whether that changed anything.
    bool setScopeIsVisible(bool visible);
    void addScopeSlice();
    void removeScopeSlice();
    void setScopePlusMinusButtonEnabled(bool enabled);
    void setScopePlusMinusButtonTitle(bool add);
    void updateScopePlusMinusButton();
    void autoEnableScopeSaveButton();
    // Saving from the bar saves nothing in this library.
    void saveQuery() {}

    // TSearchScopeSliceControllerDelegate.
    void scopeChanged_index(QOObject* scopeSlice, long index) override;
    void fieldChanged_nameOnly(QOObject* sender, bool nameOnly) override;
    void saveButtonPressed(QOObject* scopeSlice) override;
    void plusMinusButtonPressed_title(QOObject* scopeSlice, bool add) override;
    void scopeSetByUser(long index) override;

    // -- The criteria rows.
    void makeCriteriaController();
    bool criteriaIsVisible() const;
    bool criteriaIsCollapsed() const;
    bool hasCriteria() const;
    void addCriteria();
    void removeCriteria();
    void setCriteriaIsVisible(bool visible);
    void showDefaultCriteria(bool initialSlice);
    // Shows the rows, or removes all rows for null or an empty array.
    void setCriteriaTo(KFArrayRef rows);
    void removeAllCriteriaSlices();
    void toggleSlices();
    bool addSearchStringAndSuggestionsToCriteria();
    // The criteria part of a saved search's description.
    TRef<KFDictionaryRef> userCriteria(bool includeSearchText) const;
    // Only "RXCriteriaSlices" (written even when empty).
    TRef<KFDictionaryRef> userSlices() const;

    // TSearchCriteriaViewControllerDelegate.
    void criteriaSliceChange() override;

    // -- Query updates (nothing without a query node).
    void updateQueryFromUIAndClearContent(bool clearContent);
    void updateQueryWithScopeIndex_clearContent(long index, bool clearContent);
    void updateQueryWithScope_clearContent(OSType scope, bool clearContent);
    // Brings the bar in line with the query node.
    void updateUIForAction();
    void configureForAction_forSearchString(long action, QOString* searchString);

    // QOTextFieldDelegate: nothing.
    void controlTextDidChange(QONotification* notification) override;

    // The in-memory switch that hides the scope bar in the Recents library search (off).
    static bool HidesScopeBarForLibrary();

protected:
    ~RV_TSearchSliceController() override;

private:
    TQORef<QOStackView> _slicesStackView;
    TQORef<RV_TSearchScopeSliceController> _scopeSliceController;
    TQORef<RV_TSearchCriteriaViewController> _criteriaController;
    TQORef<QOSearchField> _toolbarSearchField;
    TQOWeakPtr<TSearchSliceContainer> _containerController;
    TQORef<QOArray> _searchFilterUTIs;
    bool _isSaveable = false;
    bool _configuring = false;
    bool _tornDown = false;
};
