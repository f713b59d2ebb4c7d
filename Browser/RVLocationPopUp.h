// RVLocationPopUp: the location pop-up of a save panel's top bar. It keeps what it is given
// (the target node, the delegate, the flags and the alternate cloud container), draws an empty
// pop-up and takes no key; it has no menu of places.
// Main thread only.
#pragma once

#include "Nodes/TRENode.h"
#include "Platform/Object/QOString.h"
#include "Shared/TQOWeakPtr.h"
#include "Shared/TRef.h"
#include "Shared/Tavin/RV_TPopUpButton.h"

class QOEvent;

class RVLocationPopUp : public RV_TPopUpButton {
    QO_CLASS(RVLocationPopUp, RV_TPopUpButton)
public:
    RVLocationPopUp* initWithFrame(QORect frame) override;

    const TRENode& targetNode() const { return _targetNode; }
    void setTargetNode(const TRENode& node) { _targetNode = node; }
    // The delegate (an object adopting RVLocationPopUpDelegate), held weakly.
    QOObject* delegate() const { return _delegate.Lock(); }
    void setDelegate(QOObject* delegate) { _delegate = delegate; }

    bool shouldShowDevices() const { return _shouldShowDevices; }
    void setShouldShowDevices(bool show) { _shouldShowDevices = show; }
    bool shouldShowFavorites() const { return _shouldShowFavorites; }
    void setShouldShowFavorites(bool show) { _shouldShowFavorites = show; }
    bool shouldShowCloud() const { return _shouldShowCloud; }
    void setShouldShowCloud(bool show) { _shouldShowCloud = show; }
    // The library node of the alternate cloud container and its name.
    void setAlternateNimbraContainer_name(QOObject* node, QOString* name);
    QOObject* alternateNimbraContainer() const { return _alternateContainer.get(); }
    QOString* alternateNimbraContainerName() const { return _alternateContainerName.get(); }

    // Takes no key.
    bool performKeyEquivalent(QOEvent* event) override;

protected:
    ~RVLocationPopUp() override = default;

private:
    TRENode _targetNode;
    TQOWeakPtr<QOObject> _delegate;
    bool _shouldShowDevices = true;
    bool _shouldShowFavorites = true;
    bool _shouldShowCloud = false;
    TQORef<QOObject> _alternateContainer;
    TQORef<QOString> _alternateContainerName;
};
