#pragma once
// The one place that decides where the core runs: under our privileged service while it is
// installed and answering, else in the process the client starts itself. Everything after the
// choice talks to the chosen CoreHost only.

namespace vorta {

class ClashService;
class CoreHost;
class ServiceController;

class CoreHostChoice {
public:
    CoreHostChoice(ClashService &ownCore, ServiceController &service) : m_ownCore(ownCore), m_service(service) {}

    // The host that starts the core when the home screen opens: the service once it is
    // installed and has answered (its enabled flag).
    CoreHost &forStart() const;
    // The host of every other step: the service while it runs.
    CoreHost &current() const;

private:
    ClashService &m_ownCore;
    ServiceController &m_service;
};

}  // namespace vorta
