// Layer animations: timing functions, the animation classes (basic property animations and
// groups), the action protocol through which layers run their implicit animations, and
// transactions that batch layer changes and carry their animation settings.
//
// Animations run on the run loop's clock (QOClock): QOAnimationEngine.h drives them. An
// animation added to a layer is copied; the copy is what runs and what the delegate hears about.
#pragma once

#include "Platform/Graphics/GXBase.h"
#include "Platform/Object/QOArray.h"
#include "Platform/Object/QOObject.h"
#include "Platform/RunLoop/QOClock.h"

#include <functional>
#include <string>
#include <vector>

class QOArray;
class QODictionary;
class QOLayer;
class QOString;
class QOAnimation;

// ---------------------------------------------------------------------------------------------
// Timing functions: cubic Béziers from (0, 0) to (1, 1).

extern const char* const kQOMediaTimingFunctionLinear;        // "linear"
extern const char* const kQOMediaTimingFunctionEaseIn;        // "easeIn"
extern const char* const kQOMediaTimingFunctionEaseOut;       // "easeOut"
extern const char* const kQOMediaTimingFunctionEaseInEaseOut; // "easeInEaseOut"
extern const char* const kQOMediaTimingFunctionDefault;       // "default"

class QOMediaTimingFunction : public QOObject {
    QO_CLASS(QOMediaTimingFunction, QOObject)
public:
    // The shared function of a standard name (immortal), or null for another name.
    static QOMediaTimingFunction* functionWithName(const char* name);
    static QOMediaTimingFunction* functionWithName(const QOString* name);
    // An autoreleased function with the two inner control points.
    static QOMediaTimingFunction* functionWithControlPoints(double c1x, double c1y, double c2x, double c2y);
    QOMediaTimingFunction* initWithControlPoints(double c1x, double c1y, double c2x, double c2y);

    // Control point 0 is (0, 0), 1 and 2 the inner points, 3 is (1, 1).
    void getControlPointAtIndex_values(size_t index, double values[2]) const;
    // The eased progress for a linear progress t in [0, 1] (clamped).
    double valueAtTime(double t) const;
    // The standard name the function was made from (empty for other functions).
    const std::string& name() const { return fName; }

    bool isEqual(const QOObject* other) const override;
    size_t hash() const override;
    QOObject* copy() const override { return retain(); }

private:
    friend class QOMediaTimingFunctionNamer;
    double fC1x = 0, fC1y = 0, fC2x = 1, fC2y = 1;
    std::string fName;
};

// ---------------------------------------------------------------------------------------------
// Boxed values the animations interpolate besides numbers, geometry values and colours.

// A 2D affine transform as a value (a layer's "transform").
class QOAffineTransformValue : public QOObject {
    QO_CLASS(QOAffineTransformValue, QOObject)
public:
    static QOAffineTransformValue* valueWithTransform(const GXAffineTransform& t); // autoreleased
    QOAffineTransformValue* initWithTransform(const GXAffineTransform& t);
    const GXAffineTransform& transformValue() const { return fTransform; }
    bool isEqual(const QOObject* other) const override;
    size_t hash() const override;
    QOObject* copy() const override { return retain(); }

private:
    GXAffineTransform fTransform;
};

// Interpolation between two values of one kind (numbers, points, sizes, rectangles, edge insets,
// colours, transforms). Booleans and other objects switch from `from` to `to` halfway. Answers an
// autoreleased value (or one of the arguments).
QOObject* QOInterpolateValues(QOObject* from, QOObject* to, double progress);
// a + b and a − b for the kinds that add (numbers, points, sizes, rectangles, transforms'
// components, colours' components); null when the kinds differ or do not add.
QOObject* QOAddValues(QOObject* a, QOObject* b);
QOObject* QOSubtractValues(QOObject* a, QOObject* b);

// ---------------------------------------------------------------------------------------------
// Delegates and actions.

class QOAnimationDelegate : public virtual QOProtocol {
    QO_PROTOCOL(QOAnimationDelegate)
public:
    // Each is called once per running animation: when it starts (its begin time has come) and
    // when it stops (finished = it ran to its end; false when it was removed before).
    virtual void animationDidStart(QOAnimation* animation) { (void)animation; }
    virtual void animationDidStop_finished(QOAnimation* animation, bool finished) {
        (void)animation;
        (void)finished;
    }
};

// An object a layer runs for a changed property (an implicit animation). Arguments may hold
// "previousValue": the property's value before the change (its on-screen value when it was
// animating).
class QOAction : public virtual QOProtocol {
    QO_PROTOCOL(QOAction)
public:
    virtual void runActionForKey_object_arguments(const QOString* key, QOObject* object,
                                                  QODictionary* arguments) = 0;
};

extern const char* const kQOActionPreviousValueKey; // "previousValue"

// ---------------------------------------------------------------------------------------------
// Animations.

enum QOAnimationFillMode : int32_t {
    kQOFillModeRemoved = 0,   // no effect outside the active time
    kQOFillModeForwards = 1,  // keeps the final value after the end (until removed)
    kQOFillModeBackwards = 2, // shows the first value before the begin time
    kQOFillModeBoth = 3,
};

class QOAnimation : public QOObject, public QOAction {
    QO_CLASS(QOAnimation, QOObject)
public:
    QOAnimation* init() { return this; }

    // Seconds of one simple run; 0 takes the default (0.25 s; an implicit action takes the
    // transaction's duration).
    QOTimeInterval duration() const { return fDuration; }
    void setDuration(QOTimeInterval d) { fDuration = d; }
    // When it begins, on the run loop's clock (QOClockNow()); 0 means when it is added. Inside a
    // group: seconds from the group's begin.
    QOTimeInterval beginTime() const { return fBeginTime; }
    void setBeginTime(QOTimeInterval t) { fBeginTime = t; }
    // Null means linear.
    QOMediaTimingFunction* timingFunction() const { return fTimingFunction.get(); }
    void setTimingFunction(QOMediaTimingFunction* f) { fTimingFunction = f; }
    // Runs 0 or 1 mean once; fractions run part of the last run; INFINITY runs forever.
    float repeatCount() const { return fRepeatCount; }
    void setRepeatCount(float n) { fRepeatCount = n; }
    // Each run plays forwards, then backwards.
    bool autoreverses() const { return fAutoreverses; }
    void setAutoreverses(bool on) { fAutoreverses = on; }
    QOAnimationFillMode fillMode() const { return fFillMode; }
    void setFillMode(QOAnimationFillMode mode) { fFillMode = mode; }
    // Whether the layer drops the animation when it ends (true by default).
    bool isRemovedOnCompletion() const { return fRemovedOnCompletion; }
    bool removedOnCompletion() const { return fRemovedOnCompletion; }
    void setRemovedOnCompletion(bool on) { fRemovedOnCompletion = on; }
    // The delegate is retained (as the animation's owner expects it to hear the stop).
    QOAnimationDelegate* delegate() const;
    void setDelegate(QOAnimationDelegate* delegate);
    QOObject* delegateObject() const { return fDelegate.get(); }

    // The run's total length: duration × runs × (2 when autoreversing); INFINITY when endless.
    QOTimeInterval activeDuration(QOTimeInterval defaultDuration = 0.25) const;

    // A copy (owned) with the same settings; subclasses copy their own fields.
    QOObject* copy() const override;

    // QOAction: adds a copy of the animation to the layer under the key.
    void runActionForKey_object_arguments(const QOString* key, QOObject* object,
                                          QODictionary* arguments) override;

    // -- Evaluation (engine side). Applies the animation's effect at a local time (seconds from
    // its begin; outside the active time the fill mode decides) to a presentation layer. A
    // duration of 0 takes `defaultDuration`.
    void applyToLayer_atLocalTime(QOLayer* presentation, QOTimeInterval localTime,
                                  QOTimeInterval defaultDuration = 0.25) const;
    // Applies the effect at an eased progress of one run (0 to 1) of run number `iteration`.
    virtual void applyAtProgress(QOLayer* presentation, double progress, double iteration,
                                 QOTimeInterval defaultDuration) const;
    // The key paths the animation changes.
    virtual void collectKeyPaths(std::vector<std::string>* out) const;
    // The linear progress within one simple run (0 to 1, after repeats and reversal and before
    // the timing function) at a local time, and whether the time lies inside the active time
    // (the fill mode decides outside).
    bool simpleProgressAtLocalTime(QOTimeInterval localTime, QOTimeInterval defaultDuration, double* progress,
                                   double* iteration) const;

protected:
    void copyAnimationFieldsTo(QOAnimation* other) const;

private:
    QOTimeInterval fDuration = 0;
    QOTimeInterval fBeginTime = 0;
    QOStrong<QOMediaTimingFunction> fTimingFunction;
    float fRepeatCount = 0;
    bool fAutoreverses = false;
    QOAnimationFillMode fFillMode = kQOFillModeRemoved;
    bool fRemovedOnCompletion = true;
    QOStrong<QOObject> fDelegate;
};

// An animation of one property, named by a key path ("opacity", "bounds", "position",
// "transform.rotation.z", or a subclass's own property).
class QOPropertyAnimation : public QOAnimation {
    QO_CLASS(QOPropertyAnimation, QOAnimation)
public:
    static QOPropertyAnimation* animationWithKeyPath(const QOString* keyPath); // autoreleased
    QOPropertyAnimation* initWithKeyPath(const QOString* keyPath);

    QOString* keyPath() const; // autoreleased
    const std::string& keyPathString() const { return fKeyPath; }
    void setKeyPath(const QOString* keyPath);
    void setKeyPathString(std::string keyPath) { fKeyPath = std::move(keyPath); }
    // Each run after the first adds the change of one run to its values.
    bool isCumulative() const { return fCumulative; }
    bool cumulative() const { return fCumulative; }
    void setCumulative(bool on) { fCumulative = on; }
    // The value is added to the underlying value instead of replacing it.
    bool isAdditive() const { return fAdditive; }
    void setAdditive(bool on) { fAdditive = on; }

    QOObject* copy() const override;
    void collectKeyPaths(std::vector<std::string>* out) const override;

protected:
    void copyPropertyFieldsTo(QOPropertyAnimation* other) const;

private:
    std::string fKeyPath;
    bool fCumulative = false;
    bool fAdditive = false;
};

// Interpolates between two values: from → to, from → from + by, to − by → to, from → the
// underlying value, the underlying value → to, or the underlying value → underlying + by.
class QOBasicAnimation : public QOPropertyAnimation {
    QO_CLASS(QOBasicAnimation, QOPropertyAnimation)
public:
    static QOBasicAnimation* animation(); // autoreleased
    static QOBasicAnimation* animationWithKeyPath(const QOString* keyPath);
    QOBasicAnimation* init() { return this; }
    QOBasicAnimation* initWithKeyPath(const QOString* keyPath);

    QOObject* fromValue() const { return fFrom.get(); }
    void setFromValue(QOObject* v) { fFrom = v; }
    QOObject* toValue() const { return fTo.get(); }
    void setToValue(QOObject* v) { fTo = v; }
    QOObject* byValue() const { return fBy.get(); }
    void setByValue(QOObject* v) { fBy = v; }

    QOObject* copy() const override;
    void applyAtProgress(QOLayer* presentation, double progress, double iteration,
                         QOTimeInterval defaultDuration) const override;
    // The value at a progress (0 to 1, before the timing function) and run, over an underlying
    // value (autoreleased).
    QOObject* valueAtProgress(double progress, double iteration, QOObject* underlying) const;

private:
    QOStrong<QOObject> fFrom, fTo, fBy;
};

// Runs member animations together; their begin times count from the group's begin, a member
// without a duration takes the group's, and members are cut off at the group's end. Only the
// group's delegate is called.
class QOAnimationGroup : public QOAnimation {
    QO_CLASS(QOAnimationGroup, QOAnimation)
public:
    static QOAnimationGroup* animation(); // autoreleased
    QOAnimationGroup* init() { return this; }

    QOArray* animations() const; // borrowed, may be null
    void setAnimations(QOArray* animations);

    QOObject* copy() const override;
    void applyAtProgress(QOLayer* presentation, double progress, double iteration,
                         QOTimeInterval defaultDuration) const override;
    void collectKeyPaths(std::vector<std::string>* out) const override;

private:
    QOStrong<QOArray> fAnimations;
};

// ---------------------------------------------------------------------------------------------
// Transactions. Every layer change belongs to a transaction: an explicit one (begin … commit,
// nesting) or the implicit one opened by the first change of a run-loop turn and committed at
// the end of that turn. Settings apply to the innermost transaction and are inherited by the
// transactions opened inside it. Main thread only.

class QOTransaction {
public:
    static void begin();
    static void commit();
    // Commits the implicit transaction now (explicit ones stay open).
    static void flush();

    // Whether changed properties run no implicit animation.
    static bool disableActions();
    static void setDisableActions(bool disable);
    // The duration of implicit animations (0.25 s unless set).
    static QOTimeInterval animationDuration();
    static void setAnimationDuration(QOTimeInterval duration);
    // The timing function of implicit animations (null: the default function).
    static QOMediaTimingFunction* animationTimingFunction();
    static void setAnimationTimingFunction(QOMediaTimingFunction* function);
    // Runs once when every animation added inside this transaction (and the ones it encloses)
    // has stopped; when none was added, at the end of the run-loop turn of its commit. Setting
    // it again replaces the previous one; an empty function removes it.
    static std::function<void()> completionBlock();
    static void setCompletionBlock(std::function<void()> block);

    // Whether an explicit transaction is open (tests and diagnostics).
    static bool isExplicitTransactionOpen();
    // Whether the duration of the innermost transaction was set in it or an enclosing one.
    static bool hasExplicitAnimationDuration();
};
