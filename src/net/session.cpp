#include "net/session.h"

RouterSession& routerSession() {
    static RouterSession session;
    return session;
}
