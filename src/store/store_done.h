#pragma once

#include <QString>

#include <concepts>
#include <functional>
#include <utility>

// How a page operation of the data store ended, for callers that wait for it (tests,
// vesk-cli). The page itself reports only on the console.
struct StoreOutcome {
    bool ok = true;
    QString error; // one line, set when !ok
};

// The optional completion callback of the store's page operations. Accepts a callable taking
// nothing or a `const StoreOutcome&`; it runs on the page's thread once the operation (and the
// follow-up it waits for) has finished, and not at all when the page is destroyed first.
class StoreDone {
  public:
    StoreDone() = default;
    template <class F>
    requires(std::invocable<F&, const StoreOutcome&> && !std::same_as<std::decay_t<F>, StoreDone>)
        StoreDone(F f) {
        if (isSet(f))
            m_fn = std::move(f);
    }
    template <class F>
    requires(std::invocable<F&> && !std::invocable<F&, const StoreOutcome&>) StoreDone(F f) {
        if (isSet(f))
            m_fn = [f = std::move(f)](const StoreOutcome&) mutable { f(); };
    }

    void operator()(const StoreOutcome& outcome = {}) const {
        if (m_fn)
            m_fn(outcome);
    }
    void fail(const QString& error) const { (*this)(StoreOutcome{false, error}); }

  private:
    // An empty std::function passed in is no callback at all.
    template <class F> static bool isSet(const F&) { return true; }
    template <class Sig> static bool isSet(const std::function<Sig>& f) { return static_cast<bool>(f); }

    std::function<void(const StoreOutcome&)> m_fn;
};
