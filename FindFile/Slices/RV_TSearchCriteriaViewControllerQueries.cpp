#include "FindFile/Slices/RV_TSearchCriteriaViewController.h"

TString RV_TSearchCriteriaViewController::queryStringForApplications() { return TString(); }
TString RV_TSearchCriteriaViewController::queryStringForArchives() { return TString(); }
TString RV_TSearchCriteriaViewController::queryStringForContacts() { return TString(); }
TString RV_TSearchCriteriaViewController::queryStringForDocuments() { return TString(); }
TString RV_TSearchCriteriaViewController::queryStringForEvents() { return TString(); }
TString RV_TSearchCriteriaViewController::queryStringForExecutables() { return TString(); }
TString RV_TSearchCriteriaViewController::queryStringForFolders() { return TString(); }
TString RV_TSearchCriteriaViewController::queryStringForFonts() { return TString(); }
TString RV_TSearchCriteriaViewController::queryStringForImages() { return TString(); }
TString RV_TSearchCriteriaViewController::queryStringForMessages() { return TString(); }
TString RV_TSearchCriteriaViewController::queryStringForMusic() { return TString(); }
TString RV_TSearchCriteriaViewController::queryStringForPDF() { return TString(); }
TString RV_TSearchCriteriaViewController::queryStringForPresentations() { return TString(); }
TString RV_TSearchCriteriaViewController::queryStringForSystemPrefs() { return TString(); }
TString RV_TSearchCriteriaViewController::queryStringForText() { return TString(); }
TString RV_TSearchCriteriaViewController::queryStringForToDo() { return TString(); }
TString RV_TSearchCriteriaViewController::queryStringForVideo() { return TString(); }
TString RV_TSearchCriteriaViewController::queryStringForWebPages() { return TString(); }

TRef<KFDictionaryRef> RV_TSearchCriteriaViewController::sliceForRawQueryString(const TString&) {
    return TRef<KFDictionaryRef>();
}
