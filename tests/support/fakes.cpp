/*
 * Implements the in-memory fakes: a sleeper and a console that record what passes through them, a
 * network that plays scripted chunks to each connection, and a file system over a map from names
 * to contents. Each fake address carries a two-byte index into address_owners_, which connect and
 * address_text read back to find the host and its position. Sockets map to shared Connection
 * records, which stay in `connections` after close, so a test can still read what was sent. File
 * operations log a word to `operations` before they can fail, and `fails` decides injected
 * failures from failing_steps, fail_only_for and read_only_folders.
 */
#include "support/fakes.h"

#include <algorithm>
#include <cstring>

namespace channelbot::testing {

// The pause is recorded first, then the clock moves, then on_sleep runs, so the callback already
// sees the later time.
void FakeSleeper::sleep_ms(std::uint32_t ms) {
    pauses.push_back(ms);
    if (clock_ && moves_clock) clock_->advance_ms(ms);
    if (on_sleep) on_sleep(ms);
}

std::size_t FakeConsole::write(std::string_view text) {
    // With room 4, writing "hello" stores "hell", leaves room at 0 and returns 4; any later write
    // then takes nothing.
    const std::size_t taken = room ? std::min(*room, text.size()) : text.size();
    output.append(text.substr(0, taken));
    if (room) *room -= taken;
    return taken;
}

// keys must not be empty here.
int FakeConsole::read_key() {
    int k = keys.front();
    keys.pop_front();
    return k;
}

void FakeConsole::type(std::string_view text) {
    // The cast keeps bytes above 127 as 128 to 255 rather than negative ints.
    for (char c : text) keys.push_back(static_cast<unsigned char>(c));
}

NetAddress FakeNetwork::address_of(const std::string& host, NetAddress::Family family,
                                   std::size_t index) {
    // The same host and index always get the same id; a new pair is appended, so the first pair is
    // id 0, the second id 1.
    std::size_t id = address_owners_.size();
    for (std::size_t i = 0; i < address_owners_.size(); ++i) {
        if (address_owners_[i] == std::make_pair(host, index)) id = i;
    }
    if (id == address_owners_.size()) address_owners_.emplace_back(host, index);
    NetAddress a;
    a.family = family;
    // The id is split over two bytes, high byte first; address_text and connect rebuild it the
    // same way.
    a.bytes[0] = static_cast<std::uint8_t>(id >> 8);
    a.bytes[1] = static_cast<std::uint8_t>(id);
    return a;
}

NetAddress FakeNetwork::dotted_to_address(const std::string& host) {
    return address_of(host, NetAddress::Family::ipv4, 0);
}

// Every lookup is recorded, even one that fails; an unlisted host or one set not to resolve gives
// an empty list.
std::vector<NetAddress> FakeNetwork::resolve(const std::string& host) {
    resolved.push_back(host);
    auto it = hosts.find(host);
    if (it == hosts.end() || !it->second.resolves) return {};
    std::vector<NetAddress> out;
    for (std::size_t i = 0; i < it->second.families.size(); ++i) {
        out.push_back(address_of(host, it->second.families[i], i));
    }
    return out;
}

std::string FakeNetwork::address_text(const NetAddress& address) {
    const std::size_t id = (std::size_t{address.bytes[0]} << 8) | address.bytes[1];
    // An id this fake never handed out shows as .0 or ::0.
    const std::size_t n = id < address_owners_.size() ? address_owners_[id].second + 1 : 0;
    return address.family == NetAddress::Family::ipv6 ? "2001:db8::" + std::to_string(n)
                                                      : "192.0.2." + std::to_string(n);
}

SocketHandle FakeNetwork::open_tcp(NetAddress::Family) {
    if (open_failures > 0) {
        --open_failures;
        return kNoSocket;
    }
    // Handles start at 3 and only grow, so no two opens share one.
    return next_socket_++;
}

ConnectOutcome FakeNetwork::connect(SocketHandle sock, const NetAddress& address,
                                    std::uint16_t port) {
    last_port = port;
    const std::size_t id = (std::size_t{address.bytes[0]} << 8) | address.bytes[1];
    // An address not made by address_of maps to "?", which is not in hosts and so is refused
    // below.
    std::string host = id < address_owners_.size() ? address_owners_[id].first : "?";
    attempts.push_back(host);
    attempted_addresses.push_back(address_text(address));
    auto it = hosts.find(host);
    // The no-answer case is checked before refusal, so a silent host times out even when `accepts`
    // is false.
    if (it != hosts.end() && !it->second.answers) {
        if (on_connect_wait) on_connect_wait();
        // A stop already raised, possibly by on_connect_wait, ends the wait without moving the
        // clock.
        if (stop && stop->received() != 0) return {false, "Interrupted by a stop signal"};
        if (clock) clock->advance_ms(kConnectTimeoutMs);
        return {false, "Connection timed out"};
    }
    if (it == hosts.end() || !it->second.accepts ||
        it->second.refused_families.count(address.family) != 0) {
        return {false, "Connection refused"};
    }
    auto conn = std::make_shared<Connection>();
    // Each new connection to a host takes the next scripted session; once they run out, a
    // connection starts with nothing to read.
    std::size_t& used = sessions_used_[host];
    if (used < it->second.sessions.size()) conn->incoming = it->second.sessions[used];
    ++used;
    conn->closed_by_server = it->second.close_after_script;
    by_socket_[sock] = conn;
    connections.push_back(conn);
    return {true, {}};
}

WaitResult FakeNetwork::wait_readable(SocketHandle sock, int timeout_ms) {
    Connection* c = connection(sock);
    if (!c) return WaitResult::error;
    // A pending interruption is served before any data, so a signal wins even when a chunk is
    // waiting.
    if (interrupted_waits > 0) {
        // A signal cut the wait short: no time has passed.
        --interrupted_waits;
        if (on_interrupt) on_interrupt();
        return WaitResult::interrupted;
    }
    // A server close counts as readable so that the next receive sees the 0 that ends the stream.
    if (!c->incoming.empty() || c->closed_by_server) return WaitResult::readable;
    // A timed-out wait moves the clock by its full time-out before on_idle runs.
    if (clock) clock->advance_ms(timeout_ms);
    if (on_idle) on_idle();
    return WaitResult::timed_out;
}

long FakeNetwork::receive(SocketHandle sock, char* buffer, std::size_t size) {
    Connection* c = connection(sock);
    if (!c) return -1;
    if (size == 0) return 0;
    // With nothing left to read, a closed connection reports end of stream (0), an open one -1.
    if (c->incoming.empty()) return c->closed_by_server ? 0 : -1;
    std::string& chunk = c->incoming.front();
    // A receive never spans two chunks: with chunks "ab" and "cd" and a size of 10, the first call
    // returns 2, the second 2.
    std::size_t n = std::min(size, chunk.size());
    std::memcpy(buffer, chunk.data(), n);
    chunk.erase(0, n);
    if (chunk.empty()) c->incoming.pop_front();
    return static_cast<long>(n);
}

long FakeNetwork::send(SocketHandle sock, const char* data, std::size_t size) {
    Connection* c = connection(sock);
    if (!c || c->send_fails) return -1;
    if (on_send) on_send(std::string_view(data, size));
    // on_send has already run, so it sees each piece before `sent` holds it.
    c->sent.append(data, size);
    return static_cast<long>(size);
}

void FakeNetwork::close(SocketHandle sock) {
    // The record stays in `connections`, only marked closed; the handle stops resolving, so later
    // calls on it fail.
    if (Connection* c = connection(sock)) c->open = false;
    by_socket_.erase(sock);
}

FakeNetwork::Connection* FakeNetwork::connection(SocketHandle sock) {
    auto it = by_socket_.find(sock);
    return it == by_socket_.end() ? nullptr : it->second.get();
}

std::string FakeNetwork::all_sent() const {
    std::string out;
    for (const auto& c : connections) out += c->sent;
    return out;
}

namespace {

class MemoryFile : public WritableFile {
  public:
    MemoryFile(MemoryFileSystem& fs, std::string name) : fs_(fs), name_(std::move(name)) {}
    bool write(std::string_view data) override {
        fs_.operations.push_back("write " + name_);
        if (fs_.fails(MemoryFileSystem::Step::write, name_)) {
            // An injected write failure still keeps partial_write_bytes of the data, capped at its
            // size.
            fs_.files[name_].append(data.substr(0, std::min(data.size(), fs_.partial_write_bytes)));
            return false;
        }
        std::string& file = fs_.files[name_];
        if (fs_.size_limit && file.size() + data.size() > *fs_.size_limit) {
            // With a limit of 10, a file of 8 bytes and a write of 5 stores 2 bytes and fails; a
            // file already at or over the limit gains nothing.
            file.append(data.substr(0, *fs_.size_limit - std::min(file.size(), *fs_.size_limit)));
            return false;
        }
        file.append(data);
        return true;
    }
    bool sync() override {
        fs_.operations.push_back("sync " + name_);
        return !fs_.fails(MemoryFileSystem::Step::sync, name_);
    }
    bool close() override {
        fs_.operations.push_back("close " + name_);
        return !fs_.fails(MemoryFileSystem::Step::close, name_);
    }

  private:
    MemoryFileSystem& fs_;
    std::string name_;
};

}  // namespace

bool MemoryFileSystem::fails(Step step, const std::string& name) const {
    if (step == Step::create) {
        const std::size_t slash = name.rfind('/');
        // A read-only folder fails every create under it, whatever failing_steps holds; the folder
        // is everything before the last slash, so "logs/a.txt" is checked against "logs".
        if (slash != std::string::npos && read_only_folders.count(name.substr(0, slash)))
            return true;
    }
    if (!failing_steps.count(step)) return false;
    // An empty fail_only_for makes a listed step fail for every name.
    return fail_only_for.empty() || fail_only_for == name;
}

ReadResult MemoryFileSystem::read_file(const std::string& name) {
    if (unreadable.count(name)) return {ReadStatus::error, {}};
    if (not_regular.count(name)) return {ReadStatus::not_regular, {}};
    auto it = files.find(name);
    if (it == files.end()) return {ReadStatus::missing, {}};
    return {ReadStatus::ok, it->second};
}

std::unique_ptr<WritableFile> MemoryFileSystem::create_file(const std::string& name) {
    operations.push_back("create " + name);
    if (fails(Step::create, name)) return nullptr;
    // Truncating an existing file keeps its map entry but drops its attributes, so they fall back
    // to kDefaultAttributes.
    file_attributes.erase(name);  // made afresh: 0600, whatever was there
    files[name].clear();
    return std::make_unique<MemoryFile>(*this, name);
}

bool MemoryFileSystem::rename_file(const std::string& from, const std::string& to) {
    operations.push_back("rename " + from + " " + to);
    // Either name can carry the injected failure.
    if (fails(Step::rename, from) || fails(Step::rename, to)) return false;
    auto it = files.find(from);
    if (it == files.end()) return false;
    files[to] = it->second;
    files.erase(from);
    // The target's old attributes go, and the source's, if it had any, move with the content.
    file_attributes.erase(to);
    if (auto a = file_attributes.find(from); a != file_attributes.end()) {
        file_attributes[to] = a->second;
        file_attributes.erase(a);
    }
    return true;
}

bool MemoryFileSystem::remove_file(const std::string& name) {
    operations.push_back("remove " + name);
    file_attributes.erase(name);
    // Returns false when there was no such file, although the attempt is still logged.
    return files.erase(name) != 0;
}

bool MemoryFileSystem::sync_directory_of(const std::string& name) {
    operations.push_back("syncdir " + name);
    return !fails(Step::sync_directory, name);
}

AppendResult MemoryFileSystem::append_file(const std::string& name, std::string_view data) {
    // A refused name gets a default-built result and nothing is stored.
    if (unappendable.count(name)) return {};
    std::size_t fits = data.size();
    if (append_space) {
        // With append_space 3 and 5 bytes of data, 3 bytes are stored, the space drops to 0 and
        // the result is not ok.
        fits = std::min(fits, *append_space);
        *append_space -= fits;
    }
    files[name].append(data.substr(0, fits));
    return {fits == data.size(), fits, fits < data.size()};
}

AppendResult MemoryFileSystem::append_file_durably(const std::string& name, std::string_view data) {
    operations.push_back("append durably " + name);
    AppendResult result = append_file(name, data);
    // A sync failure is only used up by an append that otherwise worked; the data stays in the
    // file either way.
    if (result.ok && failing_syncs > 0) {
        --failing_syncs;
        result.ok = false;
    }
    // synced_bytes is only updated on success, so after a failed flush it still holds the earlier,
    // shorter size.
    if (result.ok) synced_bytes[name] = files[name].size();
    return result;
}

std::unique_ptr<WritableFile> MemoryFileSystem::create_new_file(const std::string& name) {
    operations.push_back("create new " + name);
    // An existing name is refused before any injected failure is checked.
    if (exists(name) || fails(Step::create, name)) return nullptr;
    file_attributes.erase(name);
    files[name].clear();
    return std::make_unique<MemoryFile>(*this, name);
}

std::optional<FileAttributes> MemoryFileSystem::attributes(const std::string& name) {
    if (!exists(name)) return std::nullopt;
    auto it = file_attributes.find(name);
    // A file with no attribute entry reports kDefaultAttributes; a missing file reports none.
    return it == file_attributes.end() ? kDefaultAttributes : it->second;
}

bool MemoryFileSystem::apply_attributes(const std::string& name, const FileAttributes& attributes) {
    operations.push_back("attributes " + name);
    if (!exists(name)) return false;
    file_attributes[name] = attributes;
    return true;
}

bool MemoryFileSystem::link_file(const std::string& from, const std::string& to) {
    operations.push_back("link " + from + " " + to);
    if (fails(Step::link, to) || !exists(from) || exists(to)) return false;
    // A copy stands in for the second name: the program only ever replaces
    // files by rename, never writes into one in place.
    files[to] = files[from];
    if (auto a = file_attributes.find(from); a != file_attributes.end())
        file_attributes[to] = a->second;
    return true;
}

bool MemoryFileSystem::make_directory(const std::string& name) {
    operations.push_back("mkdir " + name);
    if (fails(Step::make_directory, name)) return false;
    directories.insert(name);
    return true;
}

std::optional<std::vector<std::string>> MemoryFileSystem::list_directory(const std::string& name) {
    // Only folders made through make_directory can be listed.
    if (!directories.count(name)) return std::nullopt;
    const std::string prefix = name + "/";
    std::vector<std::string> names;
    for (const auto& [path, content] : files) {
        // Only direct children count: for "logs", "logs/a" is listed as "a", while "logs/x/b" is
        // not.
        if (path.compare(0, prefix.size(), prefix) == 0 &&
            path.find('/', prefix.size()) == std::string::npos) {
            names.push_back(path.substr(prefix.size()));
        }
    }
    return names;
}

namespace {

class MemoryLock : public FileLock {
  public:
    MemoryLock(std::set<std::string>& locked, std::string name)
        : locked_(locked), name_(std::move(name)) {}
    // Dropping the lock object frees the name, so the lock is held only as long as the returned
    // pointer lives.
    ~MemoryLock() override { locked_.erase(name_); }

  private:
    std::set<std::string>& locked_;
    std::string name_;
};

}  // namespace

LockAttempt MemoryFileSystem::lock_exclusive(const std::string& name) {
    if (lock_fails) return {LockStatus::failed, nullptr};
    // A second lock on the same name reports held_elsewhere until the first lock object is
    // destroyed.
    if (locked.count(name)) return {LockStatus::held_elsewhere, nullptr};
    locked.insert(name);
    return {LockStatus::acquired, std::make_unique<MemoryLock>(locked, name)};
}

std::optional<std::string> MemoryFileSystem::dangling_link(const std::string& name) {
    const auto link = dangling_links.find(name);
    // Once a real file exists under the name, the link is no longer dangling.
    if (link == dangling_links.end() || files.count(name) != 0) return std::nullopt;
    return link->second;
}

}  // namespace channelbot::testing
