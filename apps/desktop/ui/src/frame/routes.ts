// Which screen a window shows, from its address: "index.html#/{route}?{parameters}". The route is
// read once, when the script starts.

export type AuxiliaryRoute = "capture" | "area" | "countdown" | "call" | "notes";

const auxiliaryRoutes: ReadonlySet<string> = new Set<AuxiliaryRoute>(["capture", "area", "countdown", "call", "notes"]);

export interface WindowRoute {
  // null: the main window, for no route and for any route that is not an auxiliary one.
  route: AuxiliaryRoute | null;
  params: URLSearchParams;
}

export function windowRouteOf(hash: string): WindowRoute {
  const rest = hash.startsWith("#/") ? hash.slice(2) : hash;
  const question = rest.indexOf("?");
  const name = question < 0 ? rest : rest.slice(0, question);
  const params = new URLSearchParams(question < 0 ? "" : rest.slice(question + 1));
  return { route: auxiliaryRoutes.has(name) ? (name as AuxiliaryRoute) : null, params };
}
