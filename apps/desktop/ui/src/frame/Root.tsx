import { auxiliaryPages } from "./auxiliaryPages";
import { MainWindow } from "./MainWindow";
import type { WindowRoute } from "./routes";

// The page this window shows, chosen once from its address.
export function Root({ route }: { route: WindowRoute }) {
  if (route.route === null) return <MainWindow />;
  const Page = auxiliaryPages[route.route];
  return <Page params={route.params} />;
}
