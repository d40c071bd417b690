#include "host/desktop/bridge_script.hpp"

namespace zv::host::desktop {

const std::string_view bridge_script = R"js((() => {
  "use strict";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.zorvell;
  if (!channel || window.__zorvellBridge) return;

  const subscribers = new Set();

  const invoke = (command, args) => {
    let message;
    try {
      message = JSON.stringify({ cmd: String(command), args: args === undefined ? {} : args });
    } catch (error) {
      return Promise.reject(String(error && error.message ? error.message : error));
    }
    return channel.postMessage(message).then(
      (text) => {
        const reply = JSON.parse(text);
        if (reply.ok) return reply.value;
        throw reply.error;
      },
      (error) => {
        throw String(error && error.message ? error.message : error);
      },
    );
  };

  const subscribe = (handler) => {
    subscribers.add(handler);
    return () => {
      subscribers.delete(handler);
    };
  };

  const deliver = (event) => {
    for (const handler of Array.from(subscribers)) {
      try {
        handler(event);
      } catch (error) {
        console.error(error);
      }
    }
  };

  Object.defineProperty(window, "__zorvellBridge", {
    value: Object.freeze({ invoke, subscribe, deliver }),
    enumerable: false,
    configurable: false,
    writable: false,
  });

  window.alert = (message) => {
    invoke("host:dialog.message", { message: message === undefined ? "" : String(message) }).catch(() => {});
  };
  window.confirm = (message) =>
    invoke("host:dialog.confirm", { message: message === undefined ? "" : String(message) }).then(Boolean);
})();
)js";

}  // namespace zv::host::desktop
