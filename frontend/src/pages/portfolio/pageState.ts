import { definePageState, pageFieldHook } from "../../services/store";

/** What the portfolio page keeps while the user is elsewhere: its choices, stars and selection above all. */
export const portfolioState = definePageState("PortfolioCuratorPage", {
  input: ["folder", "ratings", "ratingsReady", "minScore", "sortKey", "selected"],
  result: ["images", "progress"],
  busy: ["busy"],
});

export const usePortfolioField = pageFieldHook(portfolioState);
