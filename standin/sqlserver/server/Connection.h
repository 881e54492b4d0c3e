// One client connection: a reader thread that keeps reading the socket (so an attention is seen
// while a request runs) and an executor thread that runs the requests in order.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "Fd.h"
#include "Packet.h"
#include "Session.h"

namespace sqlstandin {

class Connection {
public:
    Connection(Fd socket, ServerContext& context);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Serves the connection until the client leaves or the connection is cut; on the calling thread.
    void run();
    // Ends the connection at once from any thread (KILL, going offline, shutdown).
    void cut();
    int spid() const { return spid_.load(); }

private:
    void executorLoop();
    void acknowledgeAttention();
    bool send(const std::string& payload);
    void closeAfterReply();

    Fd socket_;
    Session session_;
    std::atomic<int> spid_{0};  // set once the login succeeded
    std::atomic<size_t> packetSize_{4096};

    std::mutex mutex_;  // guards the fields below
    std::condition_variable wake_;
    std::deque<tds::Message> queue_;
    bool busy_ = false;              // a request is running
    bool attentionPending_ = false;  // to be acknowledged once it ends
    bool stopping_ = false;
    bool closing_ = false;  // the server ended the conversation; drain until the client leaves
    std::string attentionAck_;

    std::mutex sendMutex_;
    uint8_t packetId_ = 0;
    std::thread executor_;
};

}  // namespace sqlstandin
