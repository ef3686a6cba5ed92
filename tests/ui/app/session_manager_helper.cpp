// A minimal X session manager (XSMP over ICE, through libSM) for the end-of-session test: it
// lets one client register and, when asked, sends it the save request of a logout, as a
// desktop's session manager does before it ends the session.
// Usage: tarnwick_test_session_manager <folder>. It works through files in <folder>:
//   writes sm.address (the value of SESSION_MANAGER for the client) once it listens;
//   writes sm.registered once a client has registered;
//   on sm.save: sends the client SaveYourself (save type Both, shutdown, no interaction, not
//     fast), as a logout does;
//   writes sm.done ("success" or "failure") when the client answers SaveYourselfDone, and
//     sm.closed when the client's connection ends;
// and ends once the client's connection has ended, or after a minute.

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Manager {
    fs::path folder;
    SmsConn client = nullptr;
    IceConn connection = nullptr;
    bool registered = false;
    bool saveSent = false;
    bool closed = false;
};

Manager manager;

// Writes `file` in the folder whole under another name first, so the test sees all of it.
void touch(const std::string& file, const std::string& text) {
    const fs::path part = manager.folder / (file + ".part");
    std::ofstream(part) << text;
    fs::rename(part, manager.folder / file);
}

Status registerClient(SmsConn conn, SmPointer, char* previousId) {
    std::free(previousId);
    char* id = SmsGenerateClientID(conn);
    const Status ok = SmsRegisterClientReply(conn, id);
    std::free(id);
    manager.registered = true;
    touch("sm.registered", "");
    return ok;
}

void interactRequest(SmsConn conn, SmPointer, int) {
    SmsInteract(conn);  // the client may ask; it is let to
}

void interactDone(SmsConn, SmPointer, Bool) {}

void saveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}

void saveYourselfPhase2Request(SmsConn conn, SmPointer) {
    SmsSaveYourselfPhase2(conn);
}

void saveYourselfDone(SmsConn, SmPointer, Bool success) {
    touch("sm.done", success ? "success" : "failure");
}

void closeConnection(SmsConn conn, SmPointer, int count, char** reasons) {
    SmFreeReasons(count, reasons);
    SmsCleanUp(conn);
    manager.client = nullptr;
    manager.closed = true;
}

void setProperties(SmsConn, SmPointer, int count, SmProp** properties) {
    for (int i = 0; i < count; ++i) {
        SmFreeProperty(properties[i]);
    }
    std::free(properties);
}

void deleteProperties(SmsConn, SmPointer, int count, char** names) {
    for (int i = 0; i < count; ++i) {
        std::free(names[i]);
    }
    std::free(names);
}

void getProperties(SmsConn conn, SmPointer) {
    SmsReturnProperties(conn, 0, nullptr);
}

Status newClient(SmsConn conn, SmPointer, unsigned long* mask, SmsCallbacks* callbacks, char**) {
    manager.client = conn;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
            SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask |
            SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
    callbacks->register_client.callback = registerClient;
    callbacks->interact_request.callback = interactRequest;
    callbacks->interact_done.callback = interactDone;
    callbacks->save_yourself_request.callback = saveYourselfRequest;
    callbacks->save_yourself_phase2_request.callback = saveYourselfPhase2Request;
    callbacks->save_yourself_done.callback = saveYourselfDone;
    callbacks->close_connection.callback = closeConnection;
    callbacks->set_properties.callback = setProperties;
    callbacks->delete_properties.callback = deleteProperties;
    callbacks->get_properties.callback = getProperties;
    return 1;
}

// Every client is let in without a cookie: the test's own processes are the only ones.
Bool anyHost(char*) {
    return True;
}

// A connection that breaks is reported by IceProcessMessages; the default handler would end
// the process instead.
void ignoreIoError(IceConn) {}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        return 2;
    }
    manager.folder = argv[1];
    IceSetIOErrorHandler(ignoreIoError);
    char error[256] = {};
    if (!SmsInitialize("tarnwick-test", "1.0", newClient, nullptr, anyHost, sizeof error, error)) {
        return 3;
    }
    int count = 0;
    IceListenObj* listeners = nullptr;
    if (!IceListenForConnections(&count, &listeners, sizeof error, error) || count == 0) {
        return 4;
    }
    for (int i = 0; i < count; ++i) {
        IceSetHostBasedAuthProc(listeners[i], anyHost);
    }
    char* address = IceComposeNetworkIdList(count, listeners);
    touch("sm.address", address);
    std::free(address);

    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!manager.closed && std::chrono::steady_clock::now() < limit) {
        std::vector<pollfd> fds;
        for (int i = 0; i < count; ++i) {
            fds.push_back({IceGetListenConnectionNumber(listeners[i]), POLLIN, 0});
        }
        IceConn polled = manager.connection;  // the client's connection, last in `fds`
        if (polled != nullptr) {
            fds.push_back({IceConnectionNumber(polled), POLLIN, 0});
        }
        ::poll(fds.data(), fds.size(), 5);
        for (int i = 0; i < count; ++i) {
            if ((fds[static_cast<size_t>(i)].revents & POLLIN) == 0 ||
                manager.connection != nullptr) {
                continue;
            }
            IceAcceptStatus status;
            IceConn accepted = IceAcceptConnection(listeners[i], &status);
            if (accepted == nullptr || status != IceAcceptSuccess) {
                continue;
            }
            // The connection setup runs through messages of its own.
            IceConnectStatus state;
            while ((state = IceConnectionStatus(accepted)) == IceConnectPending) {
                if (IceProcessMessages(accepted, nullptr, nullptr) == IceProcessMessagesIOError) {
                    break;
                }
            }
            if (state == IceConnectAccepted) {
                manager.connection = accepted;
            } else {
                IceCloseConnection(accepted);
            }
        }
        if (polled != nullptr && (fds.back().revents & (POLLIN | POLLHUP)) != 0) {
            const IceProcessMessagesStatus status = IceProcessMessages(polled, nullptr, nullptr);
            if (status != IceProcessMessagesSuccess) {
                if (manager.client != nullptr) {
                    SmsCleanUp(manager.client);
                    manager.client = nullptr;
                }
                if (status == IceProcessMessagesIOError) {
                    IceCloseConnection(polled);
                }
                manager.connection = nullptr;
                manager.closed = true;
            }
        }
        if (manager.registered && !manager.saveSent && manager.client != nullptr &&
            fs::exists(manager.folder / "sm.save")) {
            manager.saveSent = true;
            SmsSaveYourself(manager.client, SmSaveBoth, True, SmInteractStyleNone, False);
        }
    }
    IceFreeListenObjs(count, listeners);
    touch("sm.closed", manager.closed ? "closed" : "still open");
    return manager.closed ? 0 : 1;
}
