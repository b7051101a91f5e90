// A serial-to-network converter stand-in for tests: a TCP server on 127.A.B.N, port 4196, the
// far end of the link library's network link. A.B is drawn once per process, so that two runs
// on one machine never meet; give every test its own N, so that tests run side by side;
// nothing here ever talks to any other address.
//
// It serves its sockets on a thread of its own: accepts connections, records the 26-byte
// frames each one brings, answers them (whole, or in pieces with a short pause between, so
// that they arrive as separate blocks), notices when the link ends a connection, and on request
// ends connections with a FIN or with a reset, stops and starts listening, or holds connects
// unanswered (a listen queue that is full and never accepted).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace converter_standin {

using Bytes = std::vector<std::uint8_t>;
using Reply = std::function<Bytes(const Bytes& frame)>;

constexpr int kConverterPort = 4196;

class ConverterStandIn {
public:
    // On 127.A.B.`n` (`n` 2 to 254), not yet listening.
    explicit ConverterStandIn(int n);
    ~ConverterStandIn();
    ConverterStandIn(const ConverterStandIn&) = delete;
    ConverterStandIn& operator=(const ConverterStandIn&) = delete;

    const std::string& Address() const { return address_; }

    // Accepts connections from now on; false when the address cannot be bound.
    bool Listen();
    // Closes the listening socket: connects are refused from now on. Connections stay.
    void StopListening();
    // Listens without ever accepting, with the queue filled: connects get no answer.
    bool HoldConnects();

    // Answers every frame received from now on with `reply(frame)` (nothing when empty), cut
    // into `pieces` (sizes in bytes; the rest goes last; none: whole).
    void AnswerWith(Reply reply, std::vector<std::size_t> pieces = {});
    // Ends every open connection: with a FIN, or with a reset.
    void EndConnections(bool reset);

    // Connections accepted so far, frames received (in order, over all connections), and
    // connections the far end has ended.
    std::size_t Connections() const;
    std::vector<Bytes> Frames() const;
    std::size_t EndsSeen() const;
    bool WaitForConnections(std::size_t count, std::chrono::milliseconds timeout) const;
    bool WaitForFrames(std::size_t count, std::chrono::milliseconds timeout) const;
    bool WaitForEnds(std::size_t count, std::chrono::milliseconds timeout) const;

private:
    struct Client {
        int fd;
        Bytes pending;
    };

    void Run();
    // Runs `fn` on the server thread and waits for it.
    void OnServer(const std::function<void()>& fn);
    void AcceptOne();
    // False when the client is gone (it was closed and removed by the caller).
    bool Serve(Client& client);
    void CloseListener();
    template <class Pred>
    bool WaitFor(std::chrono::milliseconds timeout, Pred pred) const;

    std::string address_;
    int wakeFd_ = -1;
    std::thread thread_;

    // Server thread only.
    int listener_ = -1;
    std::vector<int> fillers_;
    std::vector<Client> clients_;
    bool stopping_ = false;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::function<void()>> calls_;
    Reply reply_;
    std::vector<std::size_t> pieces_;
    std::size_t connections_ = 0;
    std::vector<Bytes> frames_;
    std::size_t ends_ = 0;
};

}  // namespace converter_standin
