// One stage of the encoding engine's pipeline: a thread that runs the jobs posted to it one after
// another, in the order they came. Its queue is short, so a poster is held back while the stage
// falls behind and the stages together hold only a few pictures. The first failing job stops the
// stage: the jobs behind it are discarded and every later Post or Drain returns that failure.
// A thread that cannot be started, or a job that runs out of memory, is such a failure.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/win/hresult.h"
#include "platform/win/resource_failure.h"

template <typename Job>
class CEncodeStage {
 public:
  using Handler = std::function<HRESULT(Job&)>;
  // Called for every job that never ran (after a failure or an abort), so it can give back what
  // it holds.
  using Discard = std::function<void(Job&)>;

  CEncodeStage(size_t capacity, Handler handler, Discard discard = nullptr)
      : m_capacity(capacity ? capacity : 1), m_handler(std::move(handler)), m_discard(std::move(discard)) {
    try {
      m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error& error) {
      m_result = HResultOfSystemError(error);
    }
  }
  ~CEncodeStage() { Abort(); }
  CEncodeStage(const CEncodeStage&) = delete;
  CEncodeStage& operator=(const CEncodeStage&) = delete;

  // Queues a job, waiting while the queue is full. The stage's failure (E_ABORT once aborted)
  // when the job cannot run any more; the job is then discarded.
  HRESULT Post(Job job) {
    std::unique_lock lock(m_mutex);
    m_spaceFreed.wait(lock, [&] { return m_jobs.size() < m_capacity || m_stopping || FAILED(m_result); });
    if (m_stopping || FAILED(m_result)) {
      const HRESULT hr = FAILED(m_result) ? m_result : E_ABORT;
      lock.unlock();
      if (m_discard) m_discard(job);
      return hr;
    }
    m_jobs.push_back(std::move(job));
    m_workPosted.notify_one();
    return S_OK;
  }

  // Waits until every job posted so far has run; the stage's result.
  HRESULT Drain() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [&] { return (m_jobs.empty() && !m_busy) || m_stopping; });
    return m_result;
  }

  // The failure that stopped the stage, S_OK while it runs well.
  HRESULT Result() {
    std::lock_guard lock(m_mutex);
    return m_result;
  }

  // Ends the thread at once: the job in hand finishes, the queued ones are discarded. Needs no
  // memory, so a stage ends even when none is left.
  void Abort() {
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
      m_abortDropped.swap(m_jobs);
      m_workPosted.notify_all();
      m_spaceFreed.notify_all();
      m_idle.notify_all();
    }
    if (m_thread.joinable()) m_thread.join();
    DiscardAll(m_abortDropped);
  }

 private:
  void DiscardAll(std::deque<Job>& jobs) {
    if (m_discard)
      for (Job& job : jobs) m_discard(job);
    jobs.clear();
  }

  void Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
      m_workPosted.wait(lock, [&] { return !m_jobs.empty() || m_stopping; });
      if (m_stopping) return;
      Job job = std::move(m_jobs.front());
      m_jobs.pop_front();
      m_busy = true;
      m_spaceFreed.notify_one();
      lock.unlock();
      const HRESULT hr = ResultOrResourceFailure([&] { return m_handler(job); });
      lock.lock();
      m_busy = false;
      if (FAILED(hr) && SUCCEEDED(m_result)) {
        m_result = hr;
        m_runDropped.swap(m_jobs);
        lock.unlock();
        DiscardAll(m_runDropped);
        lock.lock();
        m_spaceFreed.notify_all();
      }
      if (m_jobs.empty()) m_idle.notify_all();
    }
  }

  const size_t m_capacity;
  Handler m_handler;
  Discard m_discard;
  std::mutex m_mutex;
  std::condition_variable m_workPosted, m_spaceFreed, m_idle;
  std::deque<Job> m_jobs;
  // Where the queued jobs go when the stage stops, made with the stage: a deque of its own
  // takes memory, which may be what ran out.
  std::deque<Job> m_abortDropped, m_runDropped;
  bool m_busy = false;
  bool m_stopping = false;
  HRESULT m_result = S_OK;
  std::thread m_thread;
};
