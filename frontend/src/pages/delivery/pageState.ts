import { definePageState, pageFieldHook } from "../../services/store";

/** What the delivery check keeps while the user is elsewhere. */
export const deliveryState = definePageState("ClientDeliveryCheckerPage", {
  input: ["longEdge", "shortEdge", "preset", "folder"],
  result: ["presets", "report"],
  busy: ["busy"],
});

export const useDeliveryField = pageFieldHook(deliveryState);
