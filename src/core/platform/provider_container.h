#pragma once

#include "core/utils/exception_text.h"

#include <QCoroTask>
#include <QDebug>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

class ProviderContainer;

// A plain provider: one lazily made object per container.
template <typename T> struct Provider {
    QString name;
    std::function<std::shared_ptr<T>(ProviderContainer&)> create;
};

// The state of an asynchronous read: loading, data or error, possibly refreshing over old data.
template <typename T> struct AsyncValue {
    enum class Status { Loading, Data, Error };
    Status status = Status::Loading;
    std::optional<T> value;          // kept while a refresh runs or after a failed refresh
    QString error;                   // text of the failure
    std::exception_ptr exception;    // the failure itself
    bool isRefreshing = false;       // a load runs over a previous value or error

    bool isLoading() const { return status == Status::Loading; }
    bool hasValue() const { return value.has_value(); }
    bool hasError() const { return status == Status::Error; }
};

class AsyncStateBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool isDisposed() const { return m_disposed; }
    // Its last load failed and none runs now (a read to try again once the server answers).
    virtual bool failed() const { return false; }
    virtual void dispose()
    {
        if (m_disposed)
            return;
        m_disposed = true;
        Q_EMIT changed();
        deleteLater();
    }
Q_SIGNALS:
    void changed();

private:
    bool m_disposed = false;
};

// Awaits the next change of a state, or its end. The coroutine resumes from the event loop,
// once, however many changes come first, and never after its frame is gone. (QCoro's signal
// awaiter posts a call per emission that can outlive the frame that waited.)
class NextStateChange {
public:
    explicit NextStateChange(AsyncStateBase* state)
        : m_state(state)
    {
    }
    ~NextStateChange();
    NextStateChange(const NextStateChange&) = delete;
    NextStateChange& operator=(const NextStateChange&) = delete;
    NextStateChange(NextStateChange&&) = default;
    bool await_ready() const noexcept { return m_state.isNull(); }
    void await_suspend(std::coroutine_handle<> waiting);
    void await_resume() const noexcept {}

private:
    struct Wait;
    QPointer<AsyncStateBase> m_state;
    std::shared_ptr<Wait> m_wait;
};

template <typename T> class AsyncState : public AsyncStateBase {
public:
    using AsyncStateBase::AsyncStateBase;
    const AsyncValue<T>& value() const { return m_value; }
    void set(AsyncValue<T> v)
    {
        m_value = std::move(v);
        Q_EMIT changed();
    }
    bool failed() const override { return m_value.hasError() && !m_value.isRefreshing; }

private:
    AsyncValue<T> m_value;
};

// An asynchronous provider: its load runs on first read and after each invalidation.
template <typename T> struct AsyncProvider {
    QString name;
    std::function<QCoro::Task<T>(ProviderContainer&)> load;
    bool autoDispose = false;   // dropped when its last watcher goes, unless kept alive
};

// A family: one asynchronous provider per argument, named "name(key)".
template <typename T, typename Arg> struct FamilyProvider {
    QString name;
    std::function<QCoro::Task<T>(ProviderContainer&, Arg)> load;
    std::function<QString(const Arg&)> key = [](const Arg& a) { return QVariant::fromValue(a).toString(); };
    bool autoDispose = false;

    AsyncProvider<T> operator()(const Arg& arg) const
    {
        auto loader = load;
        return AsyncProvider<T>{name + QLatin1Char('(') + key(arg) + QLatin1Char(')'),
                                [loader, arg](ProviderContainer& c) { return loader(c, arg); },
                                autoDispose};
    }
};

// A settable value shared by screens (a signal, the active gym). Invalidating it puts the
// initial value back. bind, when given, connects the holder to what it follows.
template <typename T> class ValueState : public AsyncStateBase {
public:
    using AsyncStateBase::AsyncStateBase;
    const T& value() const { return m_value; }
    void set(T v)
    {
        m_value = std::move(v);
        Q_EMIT changed();
    }

private:
    T m_value{};
};

template <typename T> struct StateProvider {
    QString name;
    std::function<T(ProviderContainer&)> initial;
    std::function<void(ProviderContainer&, ValueState<T>&)> bind = {};
    bool autoDispose = false;
};

// How long the first load of an asynchronous provider (nothing to show yet) may run before
// its state says it failed, in ms (kFirstLoadLimitMs; tests shorten it, 0 turns it off). The
// load goes on: its answer, when it comes, replaces the failure. A page's request may take far
// longer (a GET waits 25 s for its answer and is tried twice); the page does not wait that long.
inline constexpr int kFirstLoadLimitMs = 8000;
extern const StateProvider<int> firstLoadLimitMs;
inline const QString kFirstLoadTimedOut = QStringLiteral("Il server non risponde.");

// A state holder with operations of its own (a feed, the diet of the day). Its work stops at
// dispose(): continuations check isDisposed() (or a QPointer) after each await.
class Notifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool isDisposed() const { return m_disposed; }
    void dispose()
    {
        if (m_disposed)
            return;
        m_disposed = true;
        onDispose();
        deleteLater();
    }
    // Its last load failed (what it shows is not what the backend has now).
    virtual bool lastLoadFailed() const { return false; }
    // Loads again what failed, keeping what it shows meanwhile.
    virtual void reloadFailed() {}
Q_SIGNALS:
    void changed();

protected:
    virtual void onDispose() {}

private:
    bool m_disposed = false;
};

template <typename N> struct NotifierProvider {
    QString name;
    std::function<N*(ProviderContainer&)> create;
    bool autoDispose = false;
};

// One notifier per argument, named "name(key)".
template <typename N, typename Arg> struct NotifierFamily {
    QString name;
    std::function<N*(ProviderContainer&, Arg)> create;
    std::function<QString(const Arg&)> key = [](const Arg& a) { return QVariant::fromValue(a).toString(); };
    bool autoDispose = false;

    NotifierProvider<N> operator()(const Arg& arg) const
    {
        auto make = create;
        return NotifierProvider<N>{name + QLatin1Char('(') + key(arg) + QLatin1Char(')'),
                                   [make, arg](ProviderContainer& c) { return make(c, arg); },
                                   autoDispose};
    }
};

// Holds the current notifier of an entry; watchers stay connected to it while an invalidation
// replaces the notifier.
class NotifierSlot : public AsyncStateBase {
    Q_OBJECT
public:
    using AsyncStateBase::AsyncStateBase;
    Notifier* current() const { return m_current.data(); }
    void adopt(Notifier* notifier);
    void dispose() override;
    bool failed() const override { return m_current && m_current->lastLoadFailed(); }

private:
    QPointer<Notifier> m_current;
};

// The composition root: owns every shared object and cached read. Tests build a fresh one
// and override what they must.
class ProviderContainer : public QObject {
    Q_OBJECT
public:
    explicit ProviderContainer(QObject* parent = nullptr);
    ~ProviderContainer() override;

    template <typename T> std::shared_ptr<T> read(const Provider<T>& p);

    // The state of an asynchronous provider; starts its load when it has none.
    template <typename T> AsyncState<T>* state(const AsyncProvider<T>& p);
    // The state when the provider has one; nullptr otherwise, and no load is started.
    template <typename T> AsyncState<T>* existingState(const AsyncProvider<T>& p) const
    {
        const auto it = m_entries.find(p.name);
        return it != m_entries.end() && it->state ? static_cast<AsyncState<T>*>(it->state.data()) : nullptr;
    }

    // Calls back on every change (and once now) while context lives.
    template <typename T>
    void watch(const AsyncProvider<T>& p, QObject* context,
               std::function<void(const AsyncValue<T>&)> onChange);

    // The value of an asynchronous provider once loaded (throws its error).
    template <typename T> QCoro::Task<T> future(AsyncProvider<T> p);

    // Drops a provider's object or value; a watched asynchronous provider reloads at once,
    // keeping its previous value while it does. A family's name drops all its members.
    void invalidate(const QString& name);
    template <typename P> void invalidate(const P& p) { invalidate(p.name); }
    template <typename T> AsyncState<T>* refresh(const AsyncProvider<T>& p)
    {
        invalidate(p.name);
        return state(p);
    }
    // The running load of name fell back to an older copy (a stored one) after its request
    // failed: shown as data, but to be read again once the server answers.
    void markFellBack(const QString& name);
    // Loads again, once, whatever failed: a watched read or notifier whose last load failed or
    // fell back reloads in place, keeping what it shows; an unwatched one is dropped, so its
    // next reader loads it. Returns how many were reloaded or dropped.
    int refreshFailed();

    // Settable values.
    template <typename T> ValueState<T>* holder(const StateProvider<T>& p);
    template <typename T> T get(const StateProvider<T>& p) { return holder(p)->value(); }
    template <typename T> void set(const StateProvider<T>& p, T value)
    {
        holder(p)->set(std::move(value));
    }
    // Calls back on every change (and once now) while context lives.
    template <typename T>
    void watch(const StateProvider<T>& p, QObject* context, std::function<void(const T&)> onChange);
    // Calls back on every later change only.
    template <typename T>
    void listen(const StateProvider<T>& p, QObject* context, std::function<void(const T&)> onChange);

    // Notifiers: made on first use; an invalidation disposes the notifier and, while it is
    // watched, makes its successor at once.
    template <typename N> N* notifier(const NotifierProvider<N>& p);
    template <typename N>
    void watch(const NotifierProvider<N>& p, QObject* context, std::function<void(N&)> onChange);

    // A first load still running with nothing to show is shown as failed (kFirstLoadTimedOut),
    // its retry offered; the load goes on, and its answer, when it comes, replaces the failure.
    template <typename T> void giveUpFirstLoad(const AsyncProvider<T>& p);
    // For a page whose first read goes around the providers: giveUp runs once the same limit
    // has passed (never when it is off or context has gone); it checks what is still loading.
    void afterFirstLoadLimit(QObject* context, std::function<void()> giveUp);

    bool exists(const QString& name) const { return m_entries.contains(name); }
    // Loads of asynchronous providers started and not yet settled.
    int loadsRunning() const { return m_loadsRunning; }
    void keepAlive(const QString& name);
    // Keeps an auto-disposed entry for a while even without watchers; dropped afterwards when
    // nobody watches it. A dropped entry forgets its hold.
    void keepAliveFor(const QString& name, int milliseconds);

    // T comes from the provider alone, so a derived object or a plain lambda can be passed.
    template <typename T>
    void overrideWith(const Provider<T>& p, std::type_identity_t<std::shared_ptr<T>> value);
    template <typename T>
    void overrideWith(const Provider<T>& p,
                      std::type_identity_t<std::function<std::shared_ptr<T>(ProviderContainer&)>> f);
    template <typename T>
    void overrideWith(const AsyncProvider<T>& p,
                      std::type_identity_t<std::function<QCoro::Task<T>(ProviderContainer&)>> f);

    // Drops every object, value and override (tests).
    void reset();

private:
    struct Entry {
        std::shared_ptr<void> object;           // plain providers
        QPointer<AsyncStateBase> state;         // asynchronous providers
        std::function<void()> reload;           // restarts the load of an asynchronous provider
        quint64 generation = 0;   // of the load allowed to publish
        quint64 instance = 0;     // tells a re-made entry from the one a watcher counted on
        int watchers = 0;
        int holds = 0;
        bool autoDispose = false;
        bool firstLoadTimed = false; // the limit of its first load is counting
        bool fellBack = false;       // the last load showed an older copy after a failure
    };

    Entry& newEntry(const QString& name, bool autoDispose, AsyncStateBase* state);
    // Counts a watcher of name until context goes.
    void countWatcher(const QString& name, QObject* context);

    void dropEntry(const QString& name);
    void watcherGone(const QString& name, quint64 instance);
    template <typename T> void startLoad(const AsyncProvider<T>& p, bool keepPrevious);
    // Starts the first load's limit of name unless it already counts; giveUp runs when it ends
    // on the same entry. Loads started again meanwhile do not restart it.
    void timeFirstLoad(const QString& name, std::function<void()> giveUp);
    template <typename T> QCoro::Task<> runLoad(AsyncProvider<T> p, quint64 generation);

    QHash<QString, Entry> m_entries;
    QHash<QString, std::shared_ptr<void>> m_plainOverrides;
    QHash<QString, std::shared_ptr<void>> m_asyncOverrides;
    QHash<QString, int> m_building;   // cycle guard
    // Generations and instances are unique across entries: a load of a dropped entry must not
    // match the generation of the entry made again under its name.
    quint64 m_serial = 0;
    int m_loadsRunning = 0;
};

// Runs a task that nobody awaits; its exception is logged, never lost silently.
void fireAndForget(QCoro::Task<> task, const char* tag);

// ---- implementation ----

template <typename T> std::shared_ptr<T> ProviderContainer::read(const Provider<T>& p)
{
    auto it = m_entries.find(p.name);
    if (it != m_entries.end() && it->object)
        return std::static_pointer_cast<T>(it->object);
    if (m_building.value(p.name) > 0)
        throw std::logic_error("provider cycle at " + p.name.toStdString());
    ++m_building[p.name];
    std::shared_ptr<T> made;
    try {
        auto ov = m_plainOverrides.find(p.name);
        if (ov != m_plainOverrides.end()) {
            auto f = std::static_pointer_cast<std::function<std::shared_ptr<T>(ProviderContainer&)>>(*ov);
            made = (*f)(*this);
        } else {
            made = p.create(*this);
        }
    } catch (...) {
        --m_building[p.name];
        throw;
    }
    --m_building[p.name];
    m_entries[p.name].object = made;
    return made;
}

template <typename T> AsyncState<T>* ProviderContainer::state(const AsyncProvider<T>& p)
{
    auto it = m_entries.find(p.name);
    if (it != m_entries.end() && it->state)
        return static_cast<AsyncState<T>*>(it->state.data());
    Entry& e = m_entries[p.name];
    e.autoDispose = p.autoDispose;
    e.instance = ++m_serial;
    auto* s = new AsyncState<T>(this);
    e.state = s;
    e.reload = [this, p] { startLoad(p, true); };
    startLoad(p, false);
    return s;
}

template <typename T>
void ProviderContainer::startLoad(const AsyncProvider<T>& p, bool keepPrevious)
{
    Entry& e = m_entries[p.name];
    auto* s = static_cast<AsyncState<T>*>(e.state.data());
    AsyncValue<T> v = keepPrevious ? s->value() : AsyncValue<T>{};
    if (keepPrevious && (v.hasValue() || v.hasError()))
        v.isRefreshing = true;
    else
        v.status = AsyncValue<T>::Status::Loading;
    s->set(std::move(v));
    e.fellBack = false;
    const quint64 gen = ++m_serial;
    e.generation = gen;
    // While the load runs up to its first suspension, a future() of this provider can only come
    // from its own dependencies: a cycle, which would otherwise wait forever.
    ++m_building[p.name];
    fireAndForget(runLoad(p, gen), "[Provider]");
    --m_building[p.name];
    const AsyncState<T>* now = existingState(p);
    if (now && now->value().isLoading() && !now->value().hasValue())
        timeFirstLoad(p.name, [this, p] { giveUpFirstLoad(p); });
}

template <typename T> void ProviderContainer::giveUpFirstLoad(const AsyncProvider<T>& p)
{
    AsyncState<T>* s = existingState(p);
    if (!s || s->isDisposed() || !s->value().isLoading() || s->value().hasValue())
        return;
    qDebug().noquote() << "[Provider]" << p.name << "still loading past its limit: shown as failed";
    AsyncValue<T> v = s->value();
    v.status = AsyncValue<T>::Status::Error;
    v.isRefreshing = false;
    v.error = kFirstLoadTimedOut;
    v.exception = std::make_exception_ptr(UserFacingError(kFirstLoadTimedOut));
    s->set(std::move(v));
}

template <typename T>
QCoro::Task<> ProviderContainer::runLoad(AsyncProvider<T> p, quint64 generation)
{
    QPointer<ProviderContainer> self = this;
    ++m_loadsRunning;
    std::function<QCoro::Task<T>(ProviderContainer&)> loader = p.load;
    auto ov = m_asyncOverrides.find(p.name);
    if (ov != m_asyncOverrides.end())
        loader = *std::static_pointer_cast<std::function<QCoro::Task<T>(ProviderContainer&)>>(*ov);
    std::optional<T> result;
    std::exception_ptr error;
    QString errorText;
    try {
        result.emplace(co_await loader(*this));
    } catch (const std::exception& ex) {
        error = std::current_exception();
        errorText = QString::fromUtf8(ex.what());
    } catch (...) {
        error = std::current_exception();
        errorText = QStringLiteral("errore sconosciuto");
    }
    if (!self)
        co_return;
    --m_loadsRunning;
    auto it = m_entries.find(p.name);
    // Only the latest load of a live entry may publish: an older answer is dropped.
    if (it == m_entries.end() || !it->state || it->generation != generation)
        co_return;
    auto* s = static_cast<AsyncState<T>*>(it->state.data());
    AsyncValue<T> v = s->value();
    v.isRefreshing = false;
    if (result) {
        v.status = AsyncValue<T>::Status::Data;
        v.value = std::move(result);
        v.error.clear();
        v.exception = nullptr;
    } else {
        v.status = AsyncValue<T>::Status::Error;
        v.error = errorText;
        v.exception = error;
    }
    s->set(std::move(v));
}

template <typename T>
void ProviderContainer::watch(const AsyncProvider<T>& p, QObject* context,
                              std::function<void(const AsyncValue<T>&)> onChange)
{
    AsyncState<T>* s = state(p);
    Entry& e = m_entries[p.name];
    ++e.watchers;
    const QString name = p.name;
    const quint64 instance = e.instance;
    QPointer<AsyncState<T>> guard = s;
    const QMetaObject::Connection toContext = connect(s, &AsyncStateBase::changed, context, [guard, onChange] {
        if (guard)
            onChange(guard->value());
    });
    // Cut before the entry its going may drop (and tell its watchers): destroyed() comes while
    // the context is half destroyed, its connections still there.
    connect(context, &QObject::destroyed, this, [this, name, instance, toContext] {
        QObject::disconnect(toContext);
        watcherGone(name, instance);
    });
    onChange(s->value());
}

template <typename T> QCoro::Task<T> ProviderContainer::future(AsyncProvider<T> p)
{
    QPointer<AsyncState<T>> s = state(p);
    if (m_building.value(p.name) > 0 && (s->value().isLoading() || s->value().isRefreshing))
        throw std::logic_error("provider cycle at " + p.name.toStdString());
    while (s && !s->isDisposed() && (s->value().isLoading() || s->value().isRefreshing)) {
        co_await NextStateChange(s.data());
    }
    if (!s || s->isDisposed())
        throw std::runtime_error("provider disposed: " + p.name.toStdString());
    const AsyncValue<T>& v = s->value();
    if (v.hasError() && v.exception)
        std::rethrow_exception(v.exception);
    co_return *v.value;
}

template <typename T>
void ProviderContainer::overrideWith(const Provider<T>& p,
                                     std::type_identity_t<std::shared_ptr<T>> value)
{
    overrideWith<T>(p, std::function<std::shared_ptr<T>(ProviderContainer&)>(
                           [value](ProviderContainer&) { return value; }));
}

template <typename T>
void ProviderContainer::overrideWith(
    const Provider<T>& p,
    std::type_identity_t<std::function<std::shared_ptr<T>(ProviderContainer&)>> f)
{
    m_plainOverrides.insert(
        p.name, std::make_shared<std::function<std::shared_ptr<T>(ProviderContainer&)>>(std::move(f)));
    dropEntry(p.name);
}

template <typename T>
void ProviderContainer::overrideWith(
    const AsyncProvider<T>& p,
    std::type_identity_t<std::function<QCoro::Task<T>(ProviderContainer&)>> f)
{
    m_asyncOverrides.insert(
        p.name, std::make_shared<std::function<QCoro::Task<T>(ProviderContainer&)>>(std::move(f)));
    dropEntry(p.name);
}

template <typename T> ValueState<T>* ProviderContainer::holder(const StateProvider<T>& p)
{
    auto it = m_entries.find(p.name);
    if (it != m_entries.end() && it->state)
        return static_cast<ValueState<T>*>(it->state.data());
    auto* s = new ValueState<T>(this);
    Entry& e = newEntry(p.name, p.autoDispose, s);
    QPointer<ValueState<T>> guard = s;
    e.reload = [this, p, guard] {
        if (guard)
            guard->set(p.initial(*this));
    };
    s->set(p.initial(*this));
    if (p.bind)
        p.bind(*this, *s);
    return s;
}

template <typename T>
void ProviderContainer::listen(const StateProvider<T>& p, QObject* context,
                               std::function<void(const T&)> onChange)
{
    ValueState<T>* s = holder(p);
    countWatcher(p.name, context);
    QPointer<ValueState<T>> guard = s;
    connect(s, &AsyncStateBase::changed, context, [guard, onChange] {
        if (guard && !guard->isDisposed())
            onChange(guard->value());
    });
}

template <typename T>
void ProviderContainer::watch(const StateProvider<T>& p, QObject* context,
                              std::function<void(const T&)> onChange)
{
    listen(p, context, onChange);
    onChange(holder(p)->value());
}

template <typename N> N* ProviderContainer::notifier(const NotifierProvider<N>& p)
{
    auto it = m_entries.find(p.name);
    if (it != m_entries.end() && it->state) {
        auto* slot = static_cast<NotifierSlot*>(it->state.data());
        if (slot->current())
            return static_cast<N*>(slot->current());
    }
    NotifierSlot* slot = nullptr;
    if (it != m_entries.end() && it->state) {
        slot = static_cast<NotifierSlot*>(it->state.data());
    } else {
        slot = new NotifierSlot(this);
        Entry& e = newEntry(p.name, p.autoDispose, slot);
        QPointer<NotifierSlot> guard = slot;
        e.reload = [this, p, guard] {
            if (!guard)
                return;
            if (Notifier* old = guard->current())
                old->dispose();
            guard->adopt(p.create(*this));
        };
    }
    N* made = p.create(*this);
    slot->adopt(made);
    return made;
}

template <typename N>
void ProviderContainer::watch(const NotifierProvider<N>& p, QObject* context,
                              std::function<void(N&)> onChange)
{
    N* n = notifier(p);
    auto* slot = static_cast<NotifierSlot*>(m_entries[p.name].state.data());
    countWatcher(p.name, context);
    QPointer<NotifierSlot> guard = slot;
    connect(slot, &AsyncStateBase::changed, context, [guard, onChange] {
        if (guard && !guard->isDisposed() && guard->current())
            onChange(*static_cast<N*>(guard->current()));
    });
    onChange(*n);
}
