// RV_TBannerViewController: the controller of every banner but the shared-server one. It fills
// the banner's text and button title for its type, reacts to the button, and for a provider
// domain that waits for the user to sign in presents the provider's sign-in screen as a sheet.
//
// Its view is the open panel's banner view (QONavBannerView), whose text, button title and
// enabled state are bound to this controller's "text", "buttonTitle" and "buttonEnabled", and
// whose button sends "buttonPressed:" here. The over-quota banner (type 10, "NimbraQuotaBanner")
// has a learn-more button too; every other type uses "BannerView". The represented object is the
// container node (an RVNode); the node observed is the one whose events the banner follows, for
// the types whose text depends on a node (4, 5, 11 to 14).
//
// Main thread only; the enable request's completion, which may arrive on any thread, only posts
// its alert to the main run loop.
#pragma once

#include "Browser/RV_TBannerFactory.h"
#include "Nodes/TNodeObserverTavinBridge.h"
#include "Nodes/TRENode.h"
#include "Platform/FileProvider/SLUIActionViewController.h"
#include "Shared/TRef.h"
#include "Shared/TString.h"
#include "Shared/Tavin/RV_TViewController.h"
#include "Shared/Tavin/TMarkTornDown.h"

#include <memory>

class QOButton;
class QOString;
class QOWindow;

class RV_TBannerViewController : public RV_TViewController,
                                 public TMarkTornDown,
                                 public Tavin::TCoalescingNodeObserverProtocol,
                                 public SLUIActionViewControllerDelegate {
    QO_CLASS(RV_TBannerViewController, RV_TViewController)
public:
    // Loads the type's nib and fills the banner for the type.
    RV_TBannerViewController* initWithBannerType(RVBannerType type);

    RVBannerType type() const { return _type; }
    // A different type is stored and the banner filled again.
    void setType(RVBannerType type);
    QOString* text() const { return _text.get(); }
    void setText(QOString* text);
    QOString* buttonTitle() const { return _buttonTitle.get(); }
    void setButtonTitle(QOString* title);
    bool isButtonEnabled() const { return _buttonEnabled; }
    void setButtonEnabled(bool enabled);
    // The over-quota nib's learn-more button (null in the other banners).
    QOButton* learnMoreButton() const { return _learnMoreButton.get(); }
    void setLearnMoreButton(QOButton* button) { _learnMoreButton = button; }

    void configureView() override;
    // The container node as a node (nil and the null placeholder give the nil node).
    TRENode representedNode() const;
    // A different object: the old node's observation ends, the object is stored, and for the
    // types that depend on a node the new one is observed and the banner filled again.
    void setRepresentedObject(QOObject* object) override;
    const TRENode& observedNode() const { return _observedNode; }

    void startObservingTargetNode();
    void stopObservingTargetNode();
    void updateBannerState();
    void buttonPressed(QOObject* sender);
    // Opens the cloud storage offer of the settings (the purchase page when `purchase`).
    void upgradeToNimbraDrive(bool purchase);
    // Makes the provider observation of the observed node's domain root again.
    void restartStorlinkObservers();
    void presentAuthenticationUI();
    // Ends the observation and unbinds the view, once; late callbacks then find nothing.
    void aboutToTearDown() override;
    bool isTornDown() const override { return _isTornDown; }
    void setTornDown(bool tornDown) override { _isTornDown = tornDown; }

    // TCoalescingNodeObserverProtocol.
    void coalescingNodeObserver_nodesDeleted_fromObservedNode(TCoalescingNodeObserver* observer,
                                                              const TRENodeVector* deleted,
                                                              const TRENode* parent) override;
    // SLUIActionViewControllerDelegate.
    void actionControllerDidFinishAction_error(SLUIActionViewController* controller, QOError* error) override;

    // The help article the over-quota banner's learn-more button opens.
    static const char* LearnMoreArticleAddress();

protected:
    ~RV_TBannerViewController() override;

private:
    std::shared_ptr<TCoalescingNodeObserverTavinBridge> _nodeObserver;
    TRENode _observedNode;
    TQORef<QOButton> _learnMoreButton;
    bool _buttonEnabled = true;
    RVBannerType _type = kNoBanner;
    TQORef<QOString> _text;
    TQORef<QOString> _buttonTitle;
    bool _isTornDown = false;
};
