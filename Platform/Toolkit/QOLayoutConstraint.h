// Layout constraints between views and layout guides, the anchors that make them, and layout
// guides.
//
// A constraint reads `first.attribute relation multiplier × second.attribute + constant`.
// Vertical attributes grow downward (a positive constant below `top` is lower on the screen),
// whatever the flippedness of the views. Leading and trailing follow the item's layout direction
// (left and right, swapped right to left). Activating a constraint adds it to the constraints of
// the nearest common ancestor of its items; deactivating removes it. The window's layout engine
// solves the active constraints of its views. Main thread only.
#pragma once

#include "Platform/Object/QOGeometry.h"
#include "Platform/Object/QOObject.h"
#include "Platform/Toolkit/QOLayoutSolver.h"
#include "Platform/Toolkit/QOLayoutTypes.h"

class QOArray;
class QOLayoutDimension;
class QOLayoutXAxisAnchor;
class QOLayoutYAxisAnchor;
class QOString;
class QOView;
struct QOLayoutEngine;

enum QOLayoutAttribute : long {
    QOLayoutAttributeNotAnAttribute = 0,
    QOLayoutAttributeLeft = 1,
    QOLayoutAttributeRight = 2,
    QOLayoutAttributeTop = 3,
    QOLayoutAttributeBottom = 4,
    QOLayoutAttributeLeading = 5,
    QOLayoutAttributeTrailing = 6,
    QOLayoutAttributeWidth = 7,
    QOLayoutAttributeHeight = 8,
    QOLayoutAttributeCenterX = 9,
    QOLayoutAttributeCenterY = 10,
    QOLayoutAttributeLastBaseline = 11,
    QOLayoutAttributeFirstBaseline = 12,
};

enum QOLayoutConstraintRelation : long {
    QOLayoutRelationLessThanOrEqual = -1,
    QOLayoutRelationEqual = 0,
    QOLayoutRelationGreaterThanOrEqual = 1,
};

class QOLayoutConstraint : public QOObject {
    QO_CLASS(QOLayoutConstraint, QOObject)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOLayoutConstraint();
    // An inactive constraint (autoreleased). `view2` is null, with `attr2` not an attribute, for a
    // constraint on a constant. The items are views or layout guides.
    static QOLayoutConstraint* constraintWithItem_attribute_relatedBy_toItem_attribute_multiplier_constant(
        QOObject* view1, QOLayoutAttribute attr1, QOLayoutConstraintRelation relation, QOObject* view2,
        QOLayoutAttribute attr2, double multiplier, double constant);
    static void activateConstraints(QOArray* constraints);
    static void deactivateConstraints(QOArray* constraints);

    QOLayoutConstraint* initWithItems(QOObject* view1, QOLayoutAttribute attr1,
                                      QOLayoutConstraintRelation relation, QOObject* view2,
                                      QOLayoutAttribute attr2, double multiplier, double constant);

    // The items while they live (null once gone).
    QOObject* firstItem() const;
    QOObject* secondItem() const;
    QOLayoutAttribute firstAttribute() const { return fFirstAttribute; }
    QOLayoutAttribute secondAttribute() const { return fSecondAttribute; }
    QOLayoutConstraintRelation relation() const { return fRelation; }
    double multiplier() const { return fMultiplier; }

    double constant() const { return fConstant; }
    // Re-solves incrementally when the constraint is active.
    void setConstant(double constant);
    QOLayoutPriority priority() const { return fPriority; }
    // Any value in 1…1000 while inactive; while active only from one optional value to another
    // (a change to or from required is ignored).
    void setPriority(QOLayoutPriority priority);
    QOString* identifier() const { return fIdentifier.get(); }
    void setIdentifier(const QOString* identifier);

    bool isActive() const { return fInstalledView != nullptr; }
    void setActive(bool active);

    // The view whose constraints hold this constraint (null when inactive).
    QOView* _installedView() const { return fInstalledView; }
    QOString* description() const override;

protected:
    ~QOLayoutConstraint() override;

private:
    friend struct QOLayoutAccess;
    friend struct QOLayoutEngine;

    // The items as the engine knows them: borrowed from the view tree while the constraint is
    // installed (a view that leaves the tree takes its constraints with it); the weak references
    // answer the items to everyone else.
    QOObject* fFirst = nullptr;
    QOObject* fSecond = nullptr;
    QOWeak<QOObject> fFirstWeak;
    QOWeak<QOObject> fSecondWeak;
    QOLayoutAttribute fFirstAttribute = QOLayoutAttributeNotAnAttribute;
    QOLayoutAttribute fSecondAttribute = QOLayoutAttributeNotAnAttribute;
    QOLayoutConstraintRelation fRelation = QOLayoutRelationEqual;
    double fMultiplier = 1;
    double fConstant = 0;
    QOLayoutPriority fPriority = QOLayoutPriorityRequired;
    QOStrong<QOString> fIdentifier;
    QOView* fInstalledView = nullptr; // back-pointer: the view's constraints hold this one
    // Back-pointer to the engine that solves it (the engine holds the constraint meanwhile).
    QOLayoutEngine* fEngine = nullptr;
    void* fEngineEntry = nullptr; // that engine's record of this constraint
    QOLayoutSolverConstraint fSolverConstraint;
};

// An anchor names one attribute of a view or layout guide and makes constraints to another
// anchor of the same axis (autoreleased, inactive).
class QOLayoutAnchor : public QOObject {
    QO_CLASS(QOLayoutAnchor, QOObject)
public:
    QOLayoutAnchor* initWithItem_attribute(QOObject* item, QOLayoutAttribute attribute);
    QOObject* item() const;
    QOLayoutAttribute attribute() const { return fAttribute; }

    QOLayoutConstraint* constraintEqualToAnchor(QOLayoutAnchor* anchor);
    QOLayoutConstraint* constraintGreaterThanOrEqualToAnchor(QOLayoutAnchor* anchor);
    QOLayoutConstraint* constraintLessThanOrEqualToAnchor(QOLayoutAnchor* anchor);
    QOLayoutConstraint* constraintEqualToAnchor_constant(QOLayoutAnchor* anchor, double constant);
    QOLayoutConstraint* constraintGreaterThanOrEqualToAnchor_constant(QOLayoutAnchor* anchor,
                                                                      double constant);
    QOLayoutConstraint* constraintLessThanOrEqualToAnchor_constant(QOLayoutAnchor* anchor, double constant);

protected:
    QOLayoutConstraint* make(QOLayoutConstraintRelation relation, QOLayoutAnchor* anchor, double multiplier,
                             double constant);

private:
    QOWeak<QOObject> fItem;
    QOLayoutAttribute fAttribute = QOLayoutAttributeNotAnAttribute;
};

class QOLayoutXAxisAnchor : public QOLayoutAnchor {
    QO_CLASS(QOLayoutXAxisAnchor, QOLayoutAnchor)
};

class QOLayoutYAxisAnchor : public QOLayoutAnchor {
    QO_CLASS(QOLayoutYAxisAnchor, QOLayoutAnchor)
};

class QOLayoutDimension : public QOLayoutAnchor {
    QO_CLASS(QOLayoutDimension, QOLayoutAnchor)
public:
    QOLayoutConstraint* constraintEqualToConstant(double constant);
    QOLayoutConstraint* constraintGreaterThanOrEqualToConstant(double constant);
    QOLayoutConstraint* constraintLessThanOrEqualToConstant(double constant);
    QOLayoutConstraint* constraintEqualToAnchor_multiplier(QOLayoutDimension* anchor, double multiplier);
    QOLayoutConstraint* constraintGreaterThanOrEqualToAnchor_multiplier(QOLayoutDimension* anchor,
                                                                        double multiplier);
    QOLayoutConstraint* constraintLessThanOrEqualToAnchor_multiplier(QOLayoutDimension* anchor,
                                                                     double multiplier);
    QOLayoutConstraint* constraintEqualToAnchor_multiplier_constant(QOLayoutDimension* anchor,
                                                                    double multiplier, double constant);
    QOLayoutConstraint* constraintGreaterThanOrEqualToAnchor_multiplier_constant(QOLayoutDimension* anchor,
                                                                                 double multiplier,
                                                                                 double constant);
    QOLayoutConstraint* constraintLessThanOrEqualToAnchor_multiplier_constant(QOLayoutDimension* anchor,
                                                                              double multiplier,
                                                                              double constant);
};

// A rectangle in a view's layout that constraints place like a view, without drawing or events.
// Its frame (the owning view's coordinates) is observable under the key "frame".
class QOLayoutGuide : public QOObject {
    QO_CLASS(QOLayoutGuide, QOObject)
public:
    // Out of line, so that the members' holders need only declarations here.
    QOLayoutGuide();
    QOLayoutGuide* init() { return this; }

    QOView* owningView() const { return fOwningView; }
    // Set by the view's addLayoutGuide and removeLayoutGuide.
    void setOwningView(QOView* view);
    QOString* identifier() const { return fIdentifier.get(); }
    void setIdentifier(const QOString* identifier);
    QORect frame() const { return fFrame; }

    QOLayoutXAxisAnchor* leadingAnchor();
    QOLayoutXAxisAnchor* trailingAnchor();
    QOLayoutXAxisAnchor* leftAnchor();
    QOLayoutXAxisAnchor* rightAnchor();
    QOLayoutXAxisAnchor* centerXAnchor();
    QOLayoutYAxisAnchor* topAnchor();
    QOLayoutYAxisAnchor* bottomAnchor();
    QOLayoutYAxisAnchor* centerYAnchor();
    QOLayoutDimension* widthAnchor();
    QOLayoutDimension* heightAnchor();

protected:
    ~QOLayoutGuide() override;

private:
    friend struct QOLayoutEngine;
    // Announces "frame" when it changes.
    void _setSolvedFrame(QORect frame);
    QOLayoutAnchor* anchor(QOLayoutAttribute attribute);

    QOView* fOwningView = nullptr; // back-pointer: the view holds its guides
    QOStrong<QOString> fIdentifier;
    QORect fFrame{};
    QOStrong<QOLayoutAnchor> fAnchors[10];
};
