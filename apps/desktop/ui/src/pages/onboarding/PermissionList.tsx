import { Card } from "../../components/Card";
import { permissionsStore } from "../../stores";
import { PermissionRow } from "./PermissionRow";
import { permissionOrder } from "./texts";

// The privacy permissions in their display order, and the last request's failure under them.
// Nothing here depends on how Pellix was started, so there is no development-copy warning.
export function PermissionList() {
  const permissions = permissionsStore((state) => state.permissions);
  const error = permissionsStore((state) => state.error);
  const sorted = [...permissions].sort((a, b) => permissionOrder.indexOf(a.kind) - permissionOrder.indexOf(b.kind));
  return (
    <div className="flex flex-col gap-3">
      <Card>
        {sorted.map((permission) => <PermissionRow key={permission.kind} permission={permission} />)}
      </Card>
      {error !== null && <p role="alert" className="text-xs text-record">{error}</p>}
    </div>
  );
}
