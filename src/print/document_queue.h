#ifndef QOR_PRINT_DOCUMENT_QUEUE_H_
#define QOR_PRINT_DOCUMENT_QUEUE_H_

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "spool/spool_reader.h"

namespace qor {

// One SEND document with its pages, as the spool gave them.
struct DocumentPages {
  SpoolDocument document;
  std::vector<SpoolPage> pages;
  bool mail = false;     // its PDF becomes a message
  bool archive = false;  // its PDF is archived
};

// Hands documents to worker threads that each call `work` on one document at a time. At most
// twice as many documents as there are workers wait, so that memory stays flat however long
// the spool is: add() waits while the queue is full.
class DocumentQueue {
 public:
  DocumentQueue(int workers, std::function<void(DocumentPages&)> work);
  ~DocumentQueue();
  DocumentQueue(const DocumentQueue&) = delete;
  DocumentQueue& operator=(const DocumentQueue&) = delete;

  void add(DocumentPages&& document);
  // Starts `more` workers beside those there are, on cores that other work has left.
  void addWorkers(int more);
  // Waits until every document added has been worked on, and ends the workers.
  void finish();
  // Documents worked on so far.
  long done() const;

 private:
  void run();

  std::function<void(DocumentPages&)> work_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<DocumentPages> waiting_;  // oldest first
  size_t capacity_;
  long done_ = 0;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

// Gives the system back the memory the process's threads have freed and malloc still keeps:
// called once threads that drew documents have ended.
void releaseFreeMemory();

}  // namespace qor

#endif  // QOR_PRINT_DOCUMENT_QUEUE_H_
