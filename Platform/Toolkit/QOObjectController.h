// Controllers that stand between model objects and the views bound to them: QOObjectController
// (one content object), and its subclasses QOArrayController (QOArrayController.h) and
// QOTreeController (QOTreeController.h).
//
// Every property of a controller is observable and may be bound: a view binds its "content" to a
// controller's "arrangedObjects", its selection to the controller's selection, and a controller
// may itself bind its "content" to a model object's key path (the binding writes changes made
// through the controller back to the model). A controller is made in code with initWithContent,
// or by a code builder with initWithCoder (QOCoder keys below), then sent awakeFromNib.
// Main thread only.
#pragma once

#include "Platform/Object/QOObject.h"

class QOArray;
class QOCoder;

class QOObjectController : public QOObject {
    QO_CLASS(QOObjectController, QOObject)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOObjectController();
    // initWithContent(nullptr).
    QOObjectController* init();
    // Virtual, so that a subclass made through a class object (a data source of a class a
    // controller names) runs its own initialiser.
    virtual QOObjectController* initWithContent(QOObject* content);
    // Reads "content" (an object) and "automaticallyPreparesContent" (a boolean).
    virtual QOObjectController* initWithCoder(QOCoder* coder);
    // Sent by the code builder once the objects it made are connected: prepares the content when
    // automaticallyPreparesContent is set. Registered as "awakeFromNib".
    virtual void awakeFromNib();

    // Observable "content".
    QOObject* content() const { return fContent.get(); }
    virtual void setContent(QOObject* content);
    // Observable "arrangedObjects": what the bound views show. The content itself here.
    virtual QOObject* arrangedObjects() const { return fContent.get(); }
    // Observable "selectedObjects": the content as a one-object array (empty without content).
    virtual QOArray* selectedObjects() const;

    // Whether awakeFromNib calls prepareContent (off unless an interface file sets it).
    bool automaticallyPreparesContent() const { return fAutomaticallyPreparesContent; }
    void setAutomaticallyPreparesContent(bool flag);
    // The hook that fills the content of a controller made from an interface file. The base does
    // nothing (it has no class of objects to make); subclasses override it.
    virtual void prepareContent() {}

protected:
    ~QOObjectController() override;

    QOStrong<QOObject> fContent;

private:
    bool fAutomaticallyPreparesContent = false;
};
