// The typed events the back end pushes. Each handler receives {event, id, payload}. Pages only
// listen: the events' names belong to the back end.

import type { AreaSelected, PellixEvent, UpdateChanged } from "./bindings";
import { listen, type EventHandler, type Unlisten } from "./transport";

function typedEvent<T>(name: string) {
  return {
    name,
    listen: (handler: EventHandler<T>): Promise<Unlisten> => listen<T>(name, handler),
    /** Hears the next event only. */
    async once(handler: EventHandler<T>): Promise<Unlisten> {
      const stop = await listen<T>(name, (message) => {
        stop();
        handler(message);
      });
      return stop;
    },
  };
}

export const events = {
  pellixEvent: typedEvent<PellixEvent>("pellix-event"),
  areaSelected: typedEvent<AreaSelected>("area-selected"),
  updateChanged: typedEvent<UpdateChanged>("update-changed"),
};
