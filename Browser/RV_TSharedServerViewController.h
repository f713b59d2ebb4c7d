// RV_TSharedServerViewController: the banner of a shared file server or of a remote optical disc
// another computer shares. Its view is an empty strip; it knows whether it shows a remote disc
// (isFarplate), from the remote-disc kind flag of the node it is given.
//
// Main thread only.
#pragma once

#include "Nodes/TRENode.h"
#include "Shared/Tavin/RV_TViewController.h"

class RV_TSharedServerViewController : public RV_TViewController {
    QO_CLASS(RV_TSharedServerViewController, RV_TViewController)
public:
    // The banner form (the one the banner factory makes); its view is an empty view.
    RV_TSharedServerViewController* initAsSharedServerBannerView();
    void loadView() override;

    // Whether a remote disc is shown rather than a server.
    bool isFarplate() const { return _farplate; }
    void setFarplate(bool flag) { _farplate = flag; }

    // The server node (nil and the null placeholder give the nil node).
    TRENode serverNode() const;
    // Stores the object; a node object sets isFarplate from its remote-disc kind flag.
    void setRepresentedObject(QOObject* object) override;

protected:
    ~RV_TSharedServerViewController() override = default;

private:
    bool _farplate = false;
};
